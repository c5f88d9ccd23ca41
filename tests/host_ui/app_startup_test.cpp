#include "host/app_startup.h"
#include "host_ui/ui_test_support.h"

#include <QStringList>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList g_received;

void receive(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_received.append(message);
}

TEST(StartupFailure, FatalQtMessageEndsTheProcessWithTheStartupFailureLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const StartupFailureTrap trap;
            qFatal("could not connect to display :42");
        },
        testing::ExitedWithCode(EXIT_FAILURE),
        "error while running Olvarent: could not connect to display :42\n$");
}

TEST(StartupFailure, ReportWritesTheLineAndGivesAFailureStatus)
{
    testing::internal::CaptureStderr();
    const int status = reportStartupFailure(u"window cannot be created"_s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error while running Olvarent: window cannot be created\n");
    EXPECT_EQ(status, EXIT_FAILURE);
}

TEST(StartupFailure, TrapPassesOtherMessagesOnAndGivesTheHandlerBack)
{
    g_received.clear();
    const QtMessageHandler before = qInstallMessageHandler(receive);
    {
        const StartupFailureTrap trap;
        qWarning("while starting");
    }
    qWarning("after starting");
    qInstallMessageHandler(before);
    EXPECT_EQ(g_received, (QStringList{u"while starting"_s, u"after starting"_s}));
}

} // namespace
