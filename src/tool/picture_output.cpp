#include "tool/picture_output.h"

#include "host/native_file.h"
#include "model/app_error.h"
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
    if (suffix != u"png"_s && QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        throw UsageError(
            u"pictures are written as PNG (.png) or JPEG (.jpg, .jpeg), not as .%1"_s.arg(suffix));
    return PictureFormat::Png;
}

void writePicture(const QImage& picture, PictureFormat format, bool opaque, const QString& path)
{
    const bool jpeg = format == PictureFormat::Jpeg;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
    if (jpeg)
        writer.setQuality(JPEG_QUALITY);
    const QImage written = opaque || jpeg ? picture.convertToFormat(QImage::Format_RGB32) : picture;
    if (!writer.write(written))
        throw AppError(path + u": The picture could not be written as %1 (%2)."_s.arg(
                                  jpeg ? u"JPEG"_s : u"PNG"_s, writer.errorString()));
    if (const std::optional<FileError> error = saveWholeFile(path, {bytes}))
        throw AppError(path + u": "_s + error->description());
}
