// What assistive technology reads of the shell's custom-drawn views: the tab strip as a page tab
// list of page tabs, the status bar as a status bar of static texts, one per cell. The views tell
// it of changes through tellReaders() (ui/board/reader_events.h). Installed once for the process;
// the interfaces are made and owned by Qt's accessibility cache; UI thread. The toolbar, close,
// new-project and rename controls are real buttons and fields and carry their names themselves.
#pragma once

// Registers the shell's interface factory with Qt's accessibility layer; calling it again does
// nothing more.
void installShellAccessibility();
