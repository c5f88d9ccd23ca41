// The zoom as the toolbar and the status bar show it. A free function; UI thread.
#pragma once

class Workspace;

// The active project's zoom in percent, rounded (halves upward); 100 without an active project.
int zoomPercent(const Workspace& workspace);
