// The workspace's one door for data that crosses the window's edge as MIME data: what a drop or a
// paste brings in (local files and image data) and the clipboard, written by a copy and read by a
// paste. Free function and Workspace members defined here; UI thread, files are read off it.
#pragma once

#include <QMimeData>

// Whether the data holds local files or image data that the workspace can take.
bool carriesFiles(const QMimeData& data);
