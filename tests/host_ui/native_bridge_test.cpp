/*
 * Drives the bridge with a real command channel, dialogs and window: file reads and writes, the
 * start-up path, the version, the title and the close guard. File calls are run to their end with
 * finish, or with failureOf where the message matters. The close tests instead let the event loop
 * run and hold back the guard's answer, so that the states between request and answer can be
 * observed.
 */
#include "host/command_channel.h"
#include "host/file_commands.h"
#include "host/link_opener.h"
#include "host/main_window.h"
#include "host/native_bridge.h"
#include "host/native_dialogs.h"
#include "host_ui/ui_test_support.h"
#include "model/app_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;
using testing::EndsWith;
using testing::StartsWith;

namespace {

class NativeBridgeTest : public testing::Test
{
protected:
    NativeBridgeTest()
    {
        registerFileCommands(m_channel, {u"olvarent"_s});
        m_dialogs.setWindow(&m_window);
        // Closing the test's window must not end the test's event loops.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    ~NativeBridgeTest() override { QApplication::setQuitOnLastWindowClosed(true); }

    QTemporaryDir m_dir;
    NativeDialogs m_dialogs;
    LinkOpener m_opener{u"https://olvarent.example"_s};
    CommandChannel m_channel;
    MainWindow m_window;
    // Declared last because it is built from the four members before it; members are initialised
    // in declaration order and destroyed in reverse.
    NativeBridge m_bridge{m_dialogs, m_opener, m_channel, m_window};
};

TEST_F(NativeBridgeTest, WritesAndReadsBackAFileWhosePathHasSpacesAndNonAsciiLetters)
{
    ASSERT_TRUE(m_dir.isValid());
    const QString path = m_dir.filePath(u"Pläne für Ærø – 画像 (1).olvarent"_s);
    const char raw[] = "board\0\xff\x80 text";
    // The length is given because the text holds a zero byte, at which a plain C string would end
    // after 5 bytes. Subtracting 1 drops the terminator and leaves 13.
    const QByteArray bytes(raw, sizeof raw - 1);

    // The content goes in as two chunks of 6 and 7 bytes, split right after the zero byte, and
    // must arrive joined in order.
    ASSERT_EQ(failureOf(m_bridge.writeFile(path, {bytes.first(6), bytes.sliced(6)})), "<no failure>");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(written.readAll(), bytes);
    EXPECT_EQ(finish(m_bridge.readFile(path)), bytes);
}

TEST_F(NativeBridgeTest, FailedFileCommandsThrowTheHostsMessage)
{
    // The parent folder is missing, so writing fails as well as reading, both with system error 2
    // (ENOENT), and the write must not leave a file behind.
    const QString missing = m_dir.filePath(u"no such folder/plan.olvarent"_s);
    EXPECT_THAT(
        failureOf(m_bridge.writeFile(missing, {"x"})),
        testing::AllOf(StartsWith((missing + u": "_s).toStdString()), EndsWith("(os error 2)")));
    EXPECT_THAT(
        failureOf(m_bridge.readFile(missing)),
        testing::AllOf(StartsWith((missing + u": "_s).toStdString()), EndsWith("(os error 2)")));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(NativeBridgeTest, StartupPathIsTheFirstArgumentThatIsNoOption)
{
    const struct
    {
        QStringList arguments;
        std::optional<QString> path;
    } cases[] = {
        {{u"olvarent"_s}, std::nullopt},
        {{u"olvarent"_s, u"--verbose"_s}, std::nullopt},
        {{u"olvarent"_s, u"-x"_s, u"my plan.olvarent"_s, u"b.png"_s}, u"my plan.olvarent"_s},
        {{u"olvarent"_s, u"Ärger 画像.png"_s}, u"Ärger 画像.png"_s},
    };
    for (const auto& [arguments, path] : cases) {
        // Registers the commands again on the same channel, so this case's arguments have to take
        // the place of those given in the fixture's constructor.
        registerFileCommands(m_channel, arguments);
        EXPECT_EQ(finish(m_bridge.startupPath()), path) << arguments.join(u' ').toStdString();
    }
}

TEST_F(NativeBridgeTest, ReportsTheVersionAndSetsTheWindowTitle)
{
    EXPECT_EQ(finish(m_bridge.appVersion()), u"1.0.0"_s);
    m_bridge.setWindowTitle(u"\u25CF Plan - Olvarent"_s);
    EXPECT_EQ(m_window.windowTitle(), u"\u25CF Plan - Olvarent"_s);
}

TEST_F(NativeBridgeTest, GuardThatAllowsAtOnceClosesTheWindowOnTheFirstRequest)
{
    int runs = 0;
    m_bridge.onCloseRequested([&runs]() -> QCoro::Task<bool> {
        ++runs;
        co_return true;
    });
    m_window.showAndActivate();

    m_window.close();
    // The result of close is not checked, as the guard is a coroutine and the window may go only
    // once the event loop has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.isVisible(); }));
    EXPECT_EQ(runs, 1);
}

// The guard answers only when the test says so, so that requests made meanwhile can be checked.
class CloseRequestTest : public NativeBridgeTest
{
protected:
    CloseRequestTest()
    {
        m_bridge.onCloseRequested([this]() -> QCoro::Task<bool> {
            ++m_runs;
            // Each run needs a new promise, because a finished one takes no further results. It is
            // started before anyone can wait on its future.
            m_answer.emplace();
            m_answer->start();
            const bool allowed = co_await m_answer->future();
            // Counted after the wait, so a test can tell that the guard has resumed and not merely
            // that an answer was sent.
            ++m_answered;
            co_return allowed;
        });
        m_window.showAndActivate();
    }

    // Call this only after m_runs shows that the guard has started; before that m_answer is empty.
    // The result must be added before finish, since later ones are ignored.
    void answer(bool allowed)
    {
        m_answer->addResult(allowed);
        m_answer->finish();
    }

    int m_runs = 0;
    int m_answered = 0;
    std::optional<QPromise<bool>> m_answer;
};

TEST_F(CloseRequestTest, WindowStaysOpenUntilTheGuardAllowsItAndThenClosesWithoutAskingAgain)
{
    // The request is refused for the moment, even though the guard may allow it later.
    EXPECT_FALSE(m_window.close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_runs == 1; }));
    // A second request while the guard is still out starts no second one.
    EXPECT_FALSE(m_window.close());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_runs, 1);

    answer(false);
    // Without this wait the window would be found visible simply because the refusal had not been
    // handled yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_answered == 1; }));
    EXPECT_TRUE(m_window.isVisible());

    EXPECT_FALSE(m_window.close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_runs == 2; }));
    answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.isVisible(); }));
    // Still 2: the close that follows the permission did not run the guard again.
    EXPECT_EQ(m_runs, 2);
}

} // namespace
