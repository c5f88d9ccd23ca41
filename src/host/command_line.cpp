/*
 * Turns the process's command line into an argument list and picks the start-up file from that
 * list. On Windows the raw line is fetched again and split here, so argc and argv go unused;
 * elsewhere argv is converted entry by entry. Either way the program's name stays at index 0,
 * which is why the search for a file begins at index 1.
 */
#include "host/command_line.h"

#include "host/native_name.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QStringList splitWindowsCommandLine(QStringView commandLine)
{
    QStringList arguments;
    const qsizetype length = commandLine.size();
    qsizetype at = 0;

    // The program name knows no escapes: a path cannot hold a double quote anyway.
    if (at < length && commandLine[at] == u'"') {
        const qsizetype close = commandLine.indexOf(u'"', 1);
        // The name starts at index 1, so with the closing quote at 4 its length is 3. An unclosed
        // quote takes the rest of the line.
        const qsizetype end = close < 0 ? length : close;
        arguments.append(commandLine.mid(1, end - 1).toString());
        at = close < 0 ? length : close + 1;
    } else {
        while (at < length && !isBlank(commandLine[at]))
            ++at;
        arguments.append(commandLine.first(at).toString());
    }

    for (;;) {
        // Blanks go before the end test, so trailing ones add no empty argument.
        while (at < length && isBlank(commandLine[at]))
            ++at;
        if (at == length)
            break;
        QString argument;
        bool quoted = false;
        while (at < length && (quoted || !isBlank(commandLine[at]))) {
            qsizetype backslashes = 0;
            while (at < length && commandLine[at] == u'\\') {
                ++backslashes;
                ++at;
            }
            if (at < length && commandLine[at] == u'"') {
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the quote is then handled as unescaped.
                argument.append(QString(backslashes / 2, u'\\'));
                if (backslashes % 2 == 1) {
                    argument.append(u'"');
                    ++at;
                } else if (quoted && at + 1 < length && commandLine[at + 1] == u'"') {
                    argument.append(u'"');
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                argument.append(QString(backslashes, u'\\'));
                // After backslashes the next character waits for another round, so that an
                // unquoted blank can still end the argument.
                if (at < length && backslashes == 0) {
                    argument.append(commandLine[at]);
                    ++at;
                }
            }
        }
        arguments.append(argument);
    }
    return arguments;
}

QStringList processArguments([[maybe_unused]] int argc, [[maybe_unused]] const char* const* argv)
{
#ifdef _WIN32
    return splitWindowsCommandLine(QString::fromWCharArray(GetCommandLineW()));
#else
    QStringList arguments;
    for (int i = 0; i < argc && argv[i]; ++i)
        arguments.append(fileNameText(argv[i]));
    return arguments;
#endif
}

std::optional<QString> startupPath(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(u'-'))
            return arguments[i];
    }
    return std::nullopt;
}
