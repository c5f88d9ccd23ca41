// Work run off the UI thread and awaited: results and failures arrive on the awaiting coroutine,
// and every form of co_await the program writes keeps each value alive exactly once while the
// coroutine is suspended. Run under AddressSanitizer by `make test-asan`, where a value destroyed
// twice is reported even when the count happens to come out right.
#include "workspace/off_thread.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A value with a destructor that owns heap memory, counted across threads.
std::atomic<int> g_alive{0};

struct Counted
{
    QString text;
    explicit Counted(QString value) : text(std::move(value)) { ++g_alive; }
    Counted(const Counted& other) : text(other.text) { ++g_alive; }
    Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++g_alive; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) noexcept = default;
    ~Counted() { --g_alive; }
};

// Waits until the workers and the watchers of their results let go of their copies: the workers
// when their tasks end, the watchers when their deferred deletion runs.
void letGo()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QCoro::Task<Counted> madeOffThread(QString text)
{
    auto work = [text] { return Counted(text + u" made"_s); };
    Counted made = co_await offThread(std::move(work));
    co_return made;
}

// Passing an awaited value straight on is one of the forms the program writes.
QCoro::Task<Counted> passedOn(QString text)
{
    co_return co_await madeOffThread(std::move(text));
}

QCoro::Task<QString> everyForm(QString text)
{
    // A statement, discarding the result.
    auto discarded = [text] { return Counted(text); };
    co_await offThread(std::move(discarded));
    // The whole initializer of a local, with a lambda that captures values with destructors.
    const Counted kept(text);
    auto work = [kept] { return Counted(kept.text + u" again"_s); };
    const Counted again = co_await offThread(std::move(work));
    // A value awaited through a chain of coroutines and passed on by co_return.
    const Counted chained = co_await passedOn(text);
    co_return again.text + u", "_s + chained.text;
}

TEST(OffThread, EveryFormOfAwaitKeepsEachValueAliveOnceAcrossTheSuspension)
{
    const QString result = QCoro::waitFor(everyForm(u"board"_s));
    EXPECT_EQ(result, u"board again, board made"_s);
    letGo();
    // A value destroyed twice would leave the count below zero; one never destroyed, above.
    EXPECT_EQ(g_alive.load(), 0);
}

QCoro::Task<QString> failing()
{
    auto work = []() -> Counted { throw AppError(u"The project file is damaged."_s); };
    try {
        const Counted never = co_await offThread(std::move(work));
        co_return never.text;
    } catch (const AppError& error) {
        co_return error.message();
    }
}

TEST(OffThread, AFailureOffTheThreadArrivesAsAnAppErrorWithItsMessage)
{
    EXPECT_EQ(QCoro::waitFor(failing()), u"The project file is damaged."_s);
    letGo();
    EXPECT_EQ(g_alive.load(), 0);
}

} // namespace
