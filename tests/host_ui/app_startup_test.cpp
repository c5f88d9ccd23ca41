/*
 * Checks what the program settles before its window appears: the desktop file name for each
 * platform, the handling of Qt messages during start-up, and the answers to the help and version
 * options. Messages passed on by the start-up trap are gathered in g_received by a handler that
 * its test installs and takes out again. The command-line answers are first checked as a plain
 * function, and then by running the built program, whose output must equal what that function
 * gives.
 */
#include "app_identity.h"
#include "host/app_startup.h"
#include "host_ui/ui_test_support.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Kept outside the tests because a Qt message handler is a plain function pointer and cannot carry
// captured state.
QStringList g_received;

void receive(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_received.append(message);
}

TEST(DesktopFileName, WaylandsAppIdComesOutAsTheIdentifier)
{
    struct Case
    {
        const char16_t* platform;
        QString identifier;
        QString given;
    };
    const Case cases[] = {
        {u"xcb", u"com.olvarent.desktop"_s, u"com.olvarent.desktop"_s},
        {u"offscreen", u"com.olvarent.desktop"_s, u"com.olvarent.desktop"_s},
        {u"wayland", u"com.olvarent.desktop"_s, u"com.olvarent.desktop.desktop"_s},
        {u"wayland-egl", u"com.olvarent.desktop"_s, u"com.olvarent.desktop.desktop"_s},
        {u"wayland", u"org.example.Board"_s, u"org.example.Board"_s},
    };
    for (const Case& c : cases) {
        const QString given = desktopFileName(QStringView(c.platform), c.identifier);
        EXPECT_EQ(given, c.given) << QString::fromUtf16(c.platform).toStdString();
        // What Qt's Wayland client makes of it.
        if (QStringView(c.platform).startsWith(u"wayland")) {
            // The suffix ".desktop" is 8 characters long: com.olvarent.desktop.desktop is cut back
            // to com.olvarent.desktop, while org.example.Board has no such ending and stays whole.
            EXPECT_EQ(given.endsWith(u".desktop"_s) ? given.chopped(8) : given, c.identifier);
        }
    }
}

TEST(StartupFailure, FatalQtMessageEndsTheProcessWithTheStartupFailureLine)
{
    // This style runs the test program afresh for the child process, so that the child does not
    // start from a fork of a process with other threads.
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
    // Installed before the trap is made, so that this is the handler the trap finds, passes
    // messages to and gives back.
    const QtMessageHandler before = qInstallMessageHandler(receive);
    {
        const StartupFailureTrap trap;
        qWarning("while starting");
    }
    qWarning("after starting");
    qInstallMessageHandler(before);
    EXPECT_EQ(g_received, (QStringList{u"while starting"_s, u"after starting"_s}));
}

TEST(CommandLineAnswer, HelpOrVersionIsAnsweredForTheFirstOfThemAnywhereOnTheLine)
{
    // The newline makes the prefix cover the whole first line, so a longer version text would not
    // match.
    const QString version = u"Olvarent "_s + QString::fromUtf8(APP_VERSION) + u'\n';
    const struct
    {
        QStringList arguments;
        std::optional<QString> startsWith;
    } cases[] = {
        {{u"olvarent"_s}, std::nullopt},
        {{u"olvarent"_s, u"board.olvarent"_s, u"-x"_s}, std::nullopt},
        // The program's own name is no argument.
        {{u"--help"_s}, std::nullopt},
        {{u"olvarent"_s, u"--version"_s}, version},
        {{u"olvarent"_s, u"board.olvarent"_s, u"--version"_s, u"--help"_s}, version},
        {{u"olvarent"_s, u"-h"_s, u"--version"_s}, u"Usage: olvarent [FILE]\n"_s},
        {{u"olvarent"_s, u"--help"_s}, u"Usage: olvarent [FILE]\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const std::optional<QString> answer = commandLineAnswer(c.arguments);
        // Ends the test on a mismatch, because the check below dereferences startsWith whenever
        // there is an answer.
        ASSERT_EQ(answer.has_value(), c.startsWith.has_value());
        if (answer) {
            EXPECT_TRUE(answer->startsWith(*c.startsWith)) << answer->toStdString();
        }
    }
    const QString help = *commandLineAnswer({u"olvarent"_s, u"--help"_s});
    for (const QString& option : {u"--help"_s, u"--version"_s})
        EXPECT_TRUE(help.contains(u" "_s + option + u"  "_s)) << option.toStdString();
}

TEST(CommandLineAnswer, TheProgramAnswersWithoutADisplay)
{
    // With no display to be had, starting the window would fail with a start-up error.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // Forced, so that a platform set for the test run that needs no display cannot hide a start of
    // the window.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    for (const QString& option : {u"--version"_s, u"--help"_s}) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OLVARENT_EXE), {u"board.olvarent"_s, option});
        // The limit is in milliseconds. A program that did not start also gives false here, and
        // its exit code and output would then mean nothing.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), EXIT_SUCCESS);
        // The expected text is asked for without the board file, so the file name must make no
        // difference to the answer.
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()),
                  *commandLineAnswer({u"olvarent"_s, option}));
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), QString());
    }
}

} // namespace
