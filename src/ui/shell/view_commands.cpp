#include "ui/shell/view_commands.h"

#include "model/ids.h"
#include "workspace/workspace.h"

void zoomBy(Workspace& workspace, double factor)
{
    Doc* doc = workspace.active();
    if (!doc)
        return;
    const Viewport viewport = workspace.viewport();
    doc->zoomAt(factor, QPointF(viewport.w / 2.0, viewport.h / 2.0));
}

int zoomPercent(const Workspace& workspace)
{
    const Doc* doc = workspace.active();
    return doc ? int(roundHalfUp(doc->view().zoom * 100)) : 100;
}
