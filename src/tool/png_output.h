// Writing a picture that render or thumbnail drew to a PNG file, replaced the way the program saves
// a project: a temporary file beside it, flushed, then renamed over it. A free function; the tool's
// main thread.
#pragma once

#include <QImage>
#include <QString>

// Writes the picture (without its alpha channel when `opaque`) to `path`. Throws AppError
// ("PATH: reason").
void writePng(const QImage& picture, bool opaque, const QString& path);
