// The process's command line: its argument list as the platform splits it, and the file named on
// it. Stateless free functions; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Splits a Windows command line the way the platform's C runtime builds argv. The program name
// comes first: when it starts with a double quote it runs to the next one, taken literally;
// otherwise to the first space or tab. The arguments after it are separated by spaces and tabs;
// 2n backslashes before a double quote give n backslashes and the quote opens or closes quoting,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal; inside quotes, two
// double quotes give one literal quote and quoting goes on; "" is an empty argument.
QStringList splitWindowsCommandLine(QStringView commandLine);

// The process's arguments, the program's name first: on Windows split from GetCommandLineW(),
// elsewhere the argv given, each taken as a file name (fileNameText), so that a name that is not
// UTF-8 still opens its file. argv is main's, once the QApplication has taken its own options out.
QStringList processArguments(int argc, const char* const* argv);

// The file to open at start-up: the first argument after the program's name that does not begin
// with "-" (an empty argument qualifies), unchanged; none when there is no such argument.
std::optional<QString> startupPath(const QStringList& arguments);
