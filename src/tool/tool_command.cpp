/*
 * Runs one command line: runTool answers the help and version options itself, or finds the named
 * command in toolCommands() and calls its run function. Its own text is appended as UTF-8 to the
 * output or error bytes of the ToolIo the caller passes. Commands report failure by throwing, and
 * runTool turns that into a message and an exit status.
 */
#include "tool/tool_command.h"

#include "app_identity.h"
#include "model/app_error.h"
#include "workspace/decode_budget.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString TOOL = u"olvarent-tool"_s;

void print(QByteArray& to, const QString& text)
{
    to.append(text.toUtf8());
}

QString toolHelp()
{
    QString text = u"Usage: olvarent-tool COMMAND [ARGUMENT...]\n"
                   u"Reads, checks, takes apart and draws Olvarent project files.\n\n"
                   u"Commands:\n"_s;
    // Summaries line up two columns after the longest name: if that is 9 long, as "thumbnail" is,
    // "render" is padded to 11.
    qsizetype width = 0;
    for (const ToolCommand& command : toolCommands())
        width = std::max(width, command.name.size());
    for (const ToolCommand& command : toolCommands())
        text += u"  "_s + command.name.leftJustified(width + 2) + command.summary + u'\n';
    text += u"\nOptions:\n"
            u"  --help     show this help, or a command's with COMMAND --help\n"
            u"  --version  show the version\n\n"
            u"Exit status: 0 on success, 1 when a file cannot be read or written, 2 on wrong "
            u"usage.\n"_s;
    return text;
}

QString commandHelp(const ToolCommand& command)
{
    return u"Usage: olvarent-tool "_s + command.name + u' ' + command.usage + u"\n"_s +
           command.summary + u"\n\n"_s + command.help;
}

// `helpFor` is empty while no command is known; with "render" the hint names 'olvarent-tool render
// --help'.
int usage(ToolIo& io, const QString& message, const QString& helpFor)
{
    print(io.err, TOOL + u": "_s + message + u'\n');
    print(io.err, u"Try 'olvarent-tool "_s + (helpFor.isEmpty() ? QString() : helpFor + u' ') +
                      u"--help' for more information.\n"_s);
    return TOOL_USAGE;
}

} // namespace

int runTool(const QStringList& arguments, ToolIo& io)
{
    // The first argument is skipped as the program's own name; mid(1) of an empty list is empty
    // too, so that case also ends as no command given.
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty())
        return usage(io, u"no command given"_s, {});
    const QString& first = rest.first();
    if (first == u"--help"_s || first == u"-h"_s) {
        print(io.out, toolHelp());
        return TOOL_OK;
    }
    if (first == u"--version"_s) {
        print(io.out, TOOL + u' ' + QString::fromUtf8(APP_VERSION) + u'\n');
        return TOOL_OK;
    }
    const auto found = std::find_if(toolCommands().cbegin(), toolCommands().cend(),
                                    [&](const ToolCommand& c) { return c.name == first; });
    if (found == toolCommands().cend())
        return usage(io, u"unknown command '"_s + first + u"'"_s, {});
    const QStringList commandArguments = rest.mid(1);
    // Found anywhere, even after "--" or in the place of an option's value, --help wins and the
    // command does not run.
    if (commandArguments.contains(u"--help"_s)) {
        print(io.out, commandHelp(*found));
        return TOOL_OK;
    }
    DecodeBudget::instance().setLimit(found->decodeLimit);
    // A UsageError gives status 2 and the hint for this command; an AppError or a standard
    // exception such as std::bad_alloc gives 1.
    try {
        return found->run(commandArguments, io);
    } catch (const UsageError& error) {
        return usage(io, error.message(), found->name);
    } catch (const AppError& error) {
        print(io.err, TOOL + u": "_s + error.message() + u'\n');
        return TOOL_FAILED;
    } catch (const std::exception& error) {
        print(io.err, TOOL + u": "_s + QString::fromUtf8(error.what()) + u'\n');
        return TOOL_FAILED;
    }
}
