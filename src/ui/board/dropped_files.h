// Files and image data that arrive by drag and drop or from the clipboard, turned into the files
// that the workspace's addFiles takes. Called on the UI thread; local files are read off it.
#pragma once

#include "workspace/workspace.h"

#include <QMimeData>
#include <QPointF>

#include <optional>

// Whether the data holds local files or image data that the board can take.
bool carriesFiles(const QMimeData& data);

// Hands every local file (in the order given) and else the image data to the workspace's addFiles
// at the world point. Returns at once; the files are read and added afterwards.
void addDroppedFiles(Workspace& workspace, const QMimeData& data, std::optional<QPointF> point);
