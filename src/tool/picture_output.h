// Writing a picture that render or thumbnail drew to a PNG or JPEG file, replaced the way the
// program saves a project: a temporary file beside it, flushed, then renamed over it. Free
// functions; the tool's main thread.
#pragma once

#include <QImage>
#include <QString>

enum class PictureFormat {
    Png,
    Jpeg,
};

// The format a picture written to `path` takes from its name: JPEG for .jpg and .jpeg (in any
// case), PNG for every other name. Throws UsageError for the name of another image format, which
// would otherwise hold PNG bytes under a name that says otherwise.
PictureFormat pictureFormatFor(const QString& path);

// Writes the picture (without its alpha channel when `opaque`; a JPEG is always opaque) to `path`.
// Throws AppError ("PATH: reason").
void writePicture(const QImage& picture, PictureFormat format, bool opaque, const QString& path);
