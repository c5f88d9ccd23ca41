// The table of olvarent-tool's commands; each command is made in a file of its own.
#include "tool/tool_commands.h"

#include "tool/tool_command.h"

const QList<ToolCommand>& toolCommands()
{
    static const QList<ToolCommand> commands{
        infoCommand(),
        verifyCommand(),
        extractCommand(),
        packCommand(),
        renderCommand(),
        thumbnailCommand(),
    };
    return commands;
}
