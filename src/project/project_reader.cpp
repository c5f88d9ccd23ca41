#include "model/app_error.h"
#include "model/doc.h"
#include "project/header_reader.h"
#include "project/mapped_file.h"
#include "project/project_file.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString NOT_A_PROJECT = QStringLiteral("This is not an Olvarent project file.");
const QString NEWER_VERSION =
    QStringLiteral("This project was saved by a newer version of Olvarent.");
const QString DAMAGED = QStringLiteral("The project file is damaged.");

[[noreturn]] void damaged()
{
    throw AppError(DAMAGED);
}

quint32 getLittleEndian32(const char* at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

// A slice of `buffer` that shares its memory, so a project's images cost no copy of the file.
// Copy-on-write keeps the slice intact whatever later happens to the buffer.
QByteArray sharedSlice(const QByteArray& buffer, qsizetype pos, qsizetype length)
{
    QByteArray::DataPointer data = QByteArray(buffer).data_ptr();
    if (data.d_ptr() == nullptr) // raw data that the buffer does not own: copy it
        return QByteArray(buffer.constData() + pos, length);
    data.setBegin(data.data() + pos);
    data.size = length;
    return QByteArray(std::move(data));
}

// Bytes of a file that no image uses and that an open project may nevertheless keep, because its
// images share the file's buffer: the header, and little else in a file as the program writes it.
qsizetype keptUnusedBytes(qsizetype fileSize)
{
    return std::max<qsizetype>(qsizetype(1) << 20, fileSize / 16);
}

// Gives each image its bytes. When the file is mapped or the images use most of it, they share its
// buffer (no copy at all: a mapping's pages that no image uses are the system's to drop);
// otherwise each stretch of the file that some image uses is copied out once and the
// images share those copies, so that a small board in a large file holds only what it shows, and
// images whose bytes overlap are never copied twice.
void fillImageBytes(const QByteArray& file, const QList<ByteRange>& ranges,
                    QList<StoredImage>& images)
{
    QList<ByteRange> stretches = ranges;
    std::sort(stretches.begin(), stretches.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
    QList<ByteRange> merged;
    for (const ByteRange& range : std::as_const(stretches)) {
        if (range.length == 0)
            continue;
        if (!merged.isEmpty() && range.start <= merged.back().start + merged.back().length) {
            ByteRange& last = merged.back();
            last.length = std::max(last.length, range.start + range.length - last.start);
        } else {
            merged.append(range);
        }
    }
    qsizetype used = 0;
    for (const ByteRange& stretch : std::as_const(merged))
        used += stretch.length;

    if (isMappedFile(file) || file.size() - used <= keptUnusedBytes(file.size())) {
        for (qsizetype i = 0; i < images.size(); ++i)
            images[i].blob.bytes = sharedSlice(file, ranges[i].start, ranges[i].length);
        return;
    }
    QList<QByteArray> copies;
    copies.reserve(merged.size());
    for (const ByteRange& stretch : std::as_const(merged))
        copies.append(QByteArray(file.constData() + stretch.start, stretch.length));
    for (qsizetype i = 0; i < images.size(); ++i) {
        const ByteRange& range = ranges[i];
        if (range.length == 0)
            continue;
        // The last stretch that starts at or before the range holds all of it.
        const auto after = std::upper_bound(
            merged.cbegin(), merged.cend(), range.start,
            [](qsizetype start, const ByteRange& stretch) { return start < stretch.start; });
        const qsizetype index = (after - merged.cbegin()) - 1;
        images[i].blob.bytes =
            sharedSlice(copies[index], range.start - merged[index].start, range.length);
    }
}

} // namespace

qint64 projectHeaderSize(QByteArrayView prefix, qint64 fileSize)
{
    if (prefix.size() < HEADER_SIZE || fileSize < HEADER_SIZE ||
        std::memcmp(prefix.data(), PROJECT_MAGIC, 8) != 0)
        throw AppError(NOT_A_PROJECT);
    if (getLittleEndian32(prefix.data() + 8) > FORMAT_VERSION)
        throw AppError(NEWER_VERSION);
    const qint64 headerSize = HEADER_SIZE + qint64(getLittleEndian32(prefix.data() + 12));
    if (headerSize > fileSize)
        damaged();
    return headerSize;
}

ProjectIndex readProjectIndex(QByteArrayView head, qint64 fileSize, const QString& name)
{
    const qint64 dataStart = projectHeaderSize(head, fileSize);
    if (head.size() < dataStart)
        damaged();
    const qsizetype size = qsizetype(fileSize);
    HeaderContent header =
        readHeaderJson(head.data() + HEADER_SIZE, head.data() + dataStart, dataStart, size);

    ProjectIndex index;
    index.formatVersion = getLittleEndian32(head.data() + 8);
    index.headerSize = dataStart;
    ProjectContent& content = index.content;
    content.title = !name.isEmpty()           ? name
                    : !header.title.isEmpty() ? header.title
                                              : QStringLiteral("Project");
    content.images = std::move(header.images);
    index.places = std::move(header.places);
    content.view = header.view;
    content.items = std::move(header.items);
    return index;
}

ProjectContent readProject(const QByteArray& file, const QString& name)
{
    ProjectIndex index = readProjectIndex(file, file.size(), name);
    fillImageBytes(file, index.places, index.content.images);
    return std::move(index.content);
}

std::unique_ptr<Doc> makeProjectDoc(const ProjectContent& content)
{
    auto doc = std::make_unique<Doc>(content.title);
    for (const StoredImage& image : content.images)
        doc->addAsset(makeAsset(image.blob, image.width, image.height, image.id));
    doc->setItems(content.items);
    if (content.view)
        doc->setView(*content.view);
    return doc;
}

std::unique_ptr<Doc> decodeProject(const QByteArray& file, const QString& name)
{
    return makeProjectDoc(readProject(file, name));
}
