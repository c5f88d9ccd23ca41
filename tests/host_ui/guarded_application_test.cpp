#include "host/guarded_application.h"
#include "host_ui/ui_test_support.h"
#include "model/app_error.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QPromise>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A widget whose handling of one kind of event fails the way a paint with a bad value did.
class FailingWidget final : public QWidget
{
public:
    std::function<void()> fail;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            fail();
        return QWidget::event(event);
    }
};

// The test program's application is the program's own, so failures here go through the same
// boundary as in the program.
TEST(GuardedApplication, AFailingHandlerIsReportedOnceAtATimeAndTheProgramGoesOn)
{
    auto* app = qobject_cast<GuardedApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QStringList reported;
    auto dismissed = std::make_shared<QPromise<void>>();
    dismissed->start();
    app->setReport([&reported, dismissed](QString message) -> QCoro::Task<> {
        reported.append(message);
        return [](QFuture<void> box) -> QCoro::Task<> { co_await box; }(dismissed->future());
    });

    FailingWidget widget;
    widget.fail = [] { throw std::length_error("cannot create std::vector larger than max_size()"); };
    // Two failures while the first box is up: the second is not stacked on top of it.
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], unexpectedFailureText("cannot create std::vector larger than max_size()"));
    EXPECT_TRUE(reported[0].startsWith("An unexpected error occurred: cannot create"));

    // Once the box is dismissed the next failure is shown again, an AppError in its own words.
    dismissed->finish();
    QCoreApplication::processEvents();
    widget.fail = [] { throw AppError(QStringLiteral("The project file is damaged.")); };
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() == 2; }));
    EXPECT_EQ(reported[1], "The project file is damaged.");
    EXPECT_TRUE(widget.isEnabled()) << "the widget that failed is still there";

    app->setReport({});
}

} // namespace
