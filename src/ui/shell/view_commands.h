// Zoom commands shared by the toolbar and the keyboard: they act on the active project about the
// centre of the board area. Free functions; UI thread.
#pragma once

class Workspace;

// Multiplies the active project's zoom by the factor about the board area's centre.
void zoomBy(Workspace& workspace, double factor);
// The active project's zoom in percent, rounded (halves upward); 100 without an active project.
int zoomPercent(const Workspace& workspace);
