/*
 * Finds image bytes inside a saved project file without loading the whole file. One function turns
 * the header into a table of places; the other compares a stretch at a given place with bytes in
 * memory. They share no state and each opens the file itself, so the file may change between the
 * two calls. A failed open or read gives an empty table or false.
 */
#include "recovery/saved_file_images.h"

#include "model/app_error.h"
#include "project/project_file.h"
#include "recovery/plain_file.h"

#include <cstring>

namespace {

constexpr qint64 PIECE = qint64(1) << 20;

} // namespace

QHash<QString, std::pair<qint64, qint64>> savedFileImages(const QString& path)
{
    QHash<QString, std::pair<qint64, qint64>> places;
    const std::optional<PlainFile> file = PlainFile::open(path, PlainFile::Links::Followed);
    if (!file || file->size() < HEADER_SIZE)
        return places;
    const qint64 size = file->size();
    try {
        QByteArray head(HEADER_SIZE, Qt::Uninitialized);
        if (!file->readAt(0, head.data(), head.size()))
            return places;
        const qint64 headerSize = projectHeaderSize(head, size);
        // Checked before the buffer grows, so a header that claims a huge size is neither
        // allocated nor read.
        if (headerSize > HEADER_READ_LIMIT)
            return places;
        head.resize(headerSize);
        if (!file->readAt(0, head.data(), head.size()))
            return places;
        const ProjectIndex index = readProjectIndex(head, size, QString());
        // Place i belongs to image i; if an id occurs twice, the later place stays.
        for (qsizetype i = 0; i < index.places.size(); ++i) {
            places.insert(index.content.images[i].id,
                          {index.places[i].start, index.places[i].length});
        }
    } catch (const AppError&) {
        // A file that is not a whole project this program reads holds no image a copy may use.
        places.clear();
    }
    return places;
}

bool fileHoldsBytes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    const std::optional<PlainFile> file = PlainFile::open(path, PlainFile::Links::Followed);
    if (!file)
        return false;
    QByteArray piece(std::min(PIECE, qint64(bytes.size())), Qt::Uninitialized);
    // 2.5 MiB is compared as 1, 1 and 0.5 MiB, stopping at the first difference. Empty `bytes`
    // skip the loop, giving true once the file opens.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 want = std::min(PIECE, bytes.size() - done);
        if (!file->readAt(offset + done, piece.data(), want) ||
            std::memcmp(piece.constData(), bytes.constData() + done, size_t(want)) != 0)
            return false;
        done += want;
    }
    return true;
}
