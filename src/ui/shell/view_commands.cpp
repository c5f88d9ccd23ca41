#include "ui/shell/view_commands.h"

#include "model/ids.h"
#include "workspace/workspace.h"

int zoomPercent(const Workspace& workspace)
{
    const Doc* doc = workspace.active();
    return doc ? int(roundHalfUp(doc->view().zoom * 100)) : 100;
}
