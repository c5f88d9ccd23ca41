/*
 * Sorts arguments into operands and flags in one pass, then checks the number of operands. Flags
 * may stand between operands and carry no value: each must equal a known one whole, so --json=x
 * does not match --json.
 */
#include "tool/tool_arguments.h"

#include "tool/tool_command.h"

using namespace Qt::StringLiterals;

ToolArguments parseToolArguments(const QStringList& arguments, const QStringList& known,
                                 qsizetype least, qsizetype most)
{
    ToolArguments parsed;
    bool flagsEnded = false;
    for (const QString& argument : arguments) {
        if (flagsEnded || !argument.startsWith(u'-') || argument == u"-"_s) {
            parsed.operands.append(argument);
        } else if (argument == u"--"_s) {
            flagsEnded = true;
        } else if (known.contains(argument)) {
            parsed.flags.insert(argument);
        } else {
            throw UsageError(u"unknown option '"_s + argument + u"'"_s);
        }
    }
    if (parsed.operands.size() < least)
        throw UsageError(parsed.operands.isEmpty() ? u"no file given"_s : u"too few arguments"_s);
    // Operands count from 0, so the one at index most is the first too many.
    if (most >= 0 && parsed.operands.size() > most)
        throw UsageError(u"unexpected argument '"_s + parsed.operands.at(most) + u"'"_s);
    return parsed;
}
