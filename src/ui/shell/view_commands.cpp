/*
 * Passes the active project's view to the overload that computes the percentage.
 */
#include "ui/shell/view_commands.h"

#include "ui/board/board_texts.h"
#include "workspace/workspace.h"

int zoomPercent(const Workspace& workspace)
{
    const Doc* doc = workspace.active();
    return doc ? zoomPercent(doc->view()) : 100;
}
