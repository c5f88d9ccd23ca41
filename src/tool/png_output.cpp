/*
 * Encodes a picture as PNG in memory and saves the bytes to a path, turning an empty encoding or a
 * failed save into an AppError that starts with the path.
 */
#include "tool/png_output.h"

#include "host/native_file.h"
#include "model/app_error.h"
#include "tool/png_encoding.h"

void writePng(const QImage& picture, bool opaque, const QString& path)
{
    const QByteArray bytes = encodePng(picture, opaque);
    if (bytes.isEmpty())
        throw AppError(path + QStringLiteral(": The picture could not be written as PNG (%1).")
                                  .arg(QStringLiteral("not enough memory")));
    if (const std::optional<FileError> error = saveWholeFile(path, {bytes}))
        throw AppError(path + QStringLiteral(": ") + error->description());
}
