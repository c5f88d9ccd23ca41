// The program's start and run: the host's services, the window and the UI, built in that order,
// then the event loop; and how a failure to start is reported. Free functions and a scope guard;
// main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Runs the program and gives its exit status. When it cannot start (Qt cannot open the display,
// or anything throws), it reports the failure and gives a failure status; no dialog is shown.
// "--help" and "--version" are answered on the standard output before Qt is started, so they
// need no display.
int runOlvarent(int& argc, char** argv);

// What the program prints instead of starting, for the first "--help" (or "-h") or "--version"
// among the arguments after the program's name; none when there is neither.
std::optional<QString> commandLineAnswer(const QStringList& arguments);

// The name given to Qt as the desktop file's, on a platform by Qt's name. Qt's Wayland client makes
// the window's app id by dropping a ".desktop" at the end of that name, and the identifier itself
// ends so: there the name carries the suffix once more, so that the app id is the identifier, the
// desktop entry's name that compositors match it to.
QString desktopFileName(QStringView platform, const QString& identifier);

// Writes "error while running Olvarent: <details>" on the standard error stream and gives the
// failure exit status.
int reportStartupFailure(const QString& details);

// While it lives, a fatal Qt message, Qt's way of saying that for instance the display cannot be
// opened, is reported as a start-up failure and ends the process with the failure status. Other
// messages go on to the handler that was in place before.
class StartupFailureTrap final
{
public:
    StartupFailureTrap();
    ~StartupFailureTrap();
    StartupFailureTrap(const StartupFailureTrap&) = delete;
    StartupFailureTrap& operator=(const StartupFailureTrap&) = delete;

private:
    QtMessageHandler m_previous;
};
