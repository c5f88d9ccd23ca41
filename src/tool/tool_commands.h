// The commands of olvarent-tool, one function a command that describes it and runs it. Free
// functions; the tool's main thread.
#pragma once

#include "tool/tool_command.h"

ToolCommand infoCommand();
ToolCommand verifyCommand();
ToolCommand extractCommand();
ToolCommand packCommand();
ToolCommand renderCommand();
ToolCommand thumbnailCommand();
