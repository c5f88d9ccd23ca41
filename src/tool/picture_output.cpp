/*
 * Picks PNG or JPEG from a file name and writes a picture in that format. Either format is encoded
 * whole into a byte array first and only then handed to saveWholeFile, so an encoding that fails
 * throws before the file at the path is touched.
 */
#include "tool/picture_output.h"

#include "host/native_file.h"
#include "model/app_error.h"
#include "tool/png_encoding.h"
#include "tool/tool_command.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

using namespace Qt::StringLiterals;

namespace {

// Little to see of the compression on a board's photos, a fraction of a PNG's bytes.
constexpr int JPEG_QUALITY = 90;

} // namespace

PictureFormat pictureFormatFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"jpg"_s || suffix == u"jpeg"_s)
        return PictureFormat::Jpeg;
    // A suffix Qt cannot write passes and means PNG: "out.BMP" is lowered to "bmp", which Qt
    // writes, and throws, while "out.tmp" or a name without a suffix falls through.
    if (suffix != u"png"_s && QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        throw UsageError(
            u"pictures are written as PNG (.png) or JPEG (.jpg, .jpeg), not as .%1"_s.arg(suffix));
    return PictureFormat::Png;
}

void writePicture(const QImage& picture, PictureFormat format, bool opaque, const QString& path)
{
    QByteArray bytes;
    if (format == PictureFormat::Png) {
        bytes = encodePng(picture, opaque);
        if (bytes.isEmpty())
            throw AppError(path +
                           u": The picture could not be written as PNG (not enough memory)."_s);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(JPEG_QUALITY);
        // RGB32 has no alpha channel, so `opaque` is not looked at on this branch.
        if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)))
            throw AppError(path + u": The picture could not be written as JPEG (%1)."_s.arg(
                                      writer.errorString()));
    }
    if (const std::optional<FileError> error = saveWholeFile(path, {bytes}))
        throw AppError(path + u": "_s + error->description());
}
