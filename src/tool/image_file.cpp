/*
 * Reads a file in two steps, so that its start can rule it out before the rest is paid for: up to
 * 64 KiB first, then the remainder when Qt recognises a format in them or a trial decode raises no
 * AppError. Both steps go through one lambda that leaves its error in the result, and the bytes
 * are moved there only at the end, while the failure is still empty.
 */
#include "tool/image_file.h"

#include "host/native_file.h"
#include "model/app_error.h"
#include "workspace/decoded_image.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Qt tells every format it reads from far fewer bytes than these.
constexpr qsizetype FORMAT_PREFIX = qsizetype(64) << 10;

// The buffer carries no file name, so the content alone decides and a wrong extension does no
// harm.
bool holdsKnownFormat(const QByteArray& prefix)
{
    QBuffer buffer;
    buffer.setData(prefix);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

// The message a decode gives for bytes that are no image.
QString decodeFailure(const QByteArray& bytes)
{
    try {
        decodeImage(bytes, QSize(1, 1), 1);
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

} // namespace

ImageFile readImageFile(const QString& path)
{
    ImageFile result;
    std::variant<PositionedFile, FileError> opened = PositionedFile::open(path);
    if (const auto* error = std::get_if<FileError>(&opened)) {
        result.failure = error->description();
        return result;
    }
    PositionedFile& file = std::get<PositionedFile>(opened);
    auto read = [&file, &result](qint64 position, qint64 count) {
        std::variant<QByteArray, FileError> got = file.read(position, qsizetype(count));
        // Taken before the error check, so that a failed read still reports the count so far.
        result.bytesRead = file.bytesRead();
        if (const auto* error = std::get_if<FileError>(&got)) {
            result.failure = error->description();
            return QByteArray();
        }
        return std::get<QByteArray>(std::move(got));
    };
    QByteArray bytes = read(0, std::min<qint64>(FORMAT_PREFIX, file.size()));
    if (!result.failure.isEmpty())
        return result;
    if (!holdsKnownFormat(bytes)) {
        result.failure = decodeFailure(bytes);
        if (!result.failure.isEmpty())
            return result;
    }
    if (file.size() > bytes.size()) {
        bytes.reserve(qsizetype(file.size()));
        bytes += read(bytes.size(), file.size() - bytes.size());
    }
    if (result.failure.isEmpty())
        result.bytes = std::move(bytes);
    return result;
}
