/*
 * Encodes the picture as PNG in memory and hands the finished bytes to saveWholeFile, so a picture
 * that fails to encode never touches what is at the path.
 */
#include "tool/png_output.h"

#include "host/native_file.h"
#include "model/app_error.h"

#include <QBuffer>
#include <QImageWriter>

void writePng(const QImage& picture, bool opaque, const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // RGB32 stores no transparency, so an opaque picture is written without alpha.
    const QImage written = opaque ? picture.convertToFormat(QImage::Format_RGB32) : picture;
    if (!writer.write(written))
        throw AppError(path + QStringLiteral(": The picture could not be written as PNG (%1).")
                                  .arg(writer.errorString()));
    if (const std::optional<FileError> error = saveWholeFile(path, {bytes}))
        throw AppError(path + QStringLiteral(": ") + error->description());
}
