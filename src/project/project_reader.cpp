#include "model/app_error.h"
#include "model/doc.h"
#include "project/mapped_file.h"
#include "project/project_file.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

using nlohmann::json;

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

// Members that may be missing or null but otherwise must have one type.
const json* optionalMember(const json& object, const char* name, json::value_t type)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (it->type() != type)
        damaged();
    return &*it;
}

const json* optionalNumber(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!it->is_number())
        damaged();
    return &*it;
}

double requiredNumber(const json& object, const char* name)
{
    const json* value = optionalNumber(object, name);
    if (value == nullptr)
        damaged();
    return value->get<double>();
}

// A number that places something on the board. JSON has no infinity, but a literal beyond the
// range of a double (1e999) reads as one.
double requiredFinite(const json& object, const char* name)
{
    const double value = requiredNumber(object, name);
    if (!std::isfinite(value))
        damaged();
    return value;
}

// An item's width or height: a box of no size, or of a negative one, is no image on a board.
double requiredExtent(const json& object, const char* name)
{
    const double value = requiredFinite(object, name);
    if (!(value > 0))
        damaged();
    return value;
}

// An image's natural size as stored: 0 is a picture without a size of its own (an SVG without
// width or height), a negative size none at all.
double requiredNaturalSide(const json& object, const char* name)
{
    const double value = requiredFinite(object, name);
    if (value < 0)
        damaged();
    return value;
}

QString requiredString(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        damaged();
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// A byte count or position: a whole number from 0 up to the file's size.
qsizetype byteCount(const json& record, const char* name, qsizetype fileSize)
{
    const json* value = optionalNumber(record, name);
    if (value == nullptr)
        damaged();
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        if (count > quint64(fileSize))
            damaged();
        return qsizetype(count);
    }
    if (value->is_number_integer()) {
        const auto count = value->get<std::int64_t>();
        if (count < 0 || count > fileSize)
            damaged();
        return qsizetype(count);
    }
    const double count = value->get<double>();
    if (!(count >= 0) || count > double(fileSize) || std::trunc(count) != count)
        damaged();
    return qsizetype(count);
}

json parseHeader(const char* begin, const char* end)
{
    try {
        return json::parse(begin, end);
    } catch (const json::exception& e) {
        // Drop the library's "[json.exception.kind.N] " tag; the rest is the reader's own message.
        QString message = QString::fromUtf8(e.what());
        if (message.startsWith(QLatin1Char('[')))
            message = message.mid(message.indexOf(QLatin1Char(']')) + 1).trimmed();
        throw AppError(message);
    }
}

std::optional<View> readView(const json& header)
{
    const json* view = optionalMember(header, "view", json::value_t::object);
    if (view == nullptr)
        return std::nullopt;
    const json* x = optionalNumber(*view, "x");
    const json* y = optionalNumber(*view, "y");
    const json* zoom = optionalNumber(*view, "zoom");
    if (zoom == nullptr || !(zoom->get<double>() > 0))
        return std::nullopt;
    if (x == nullptr || y == nullptr)
        damaged();
    const View stored{x->get<double>(), y->get<double>(), zoom->get<double>()};
    if (!std::isfinite(stored.x) || !std::isfinite(stored.y) || !std::isfinite(stored.zoom))
        damaged();
    return stored;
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
    const json header = parseHeader(head.data() + HEADER_SIZE, head.data() + dataStart);
    if (!header.is_object())
        damaged();

    ProjectIndex index;
    index.formatVersion = getLittleEndian32(head.data() + 8);
    index.headerSize = dataStart;
    ProjectContent& content = index.content;
    QList<ByteRange>& ranges = index.places;
    const json* title = optionalMember(header, "title", json::value_t::string);
    const QString storedTitle =
        title ? QString::fromStdString(title->get_ref<const std::string&>()) : QString();
    content.title = !name.isEmpty()          ? name
                    : !storedTitle.isEmpty() ? storedTitle
                                             : QStringLiteral("Project");

    QHash<QString, qsizetype> imageIndex;
    if (const json* assets = optionalMember(header, "assets", json::value_t::array)) {
        for (const json& record : *assets) {
            if (!record.is_object())
                damaged();
            const QString id = requiredString(record, "id");
            const json* mime = optionalMember(record, "mime", json::value_t::string);
            const double width = requiredNaturalSide(record, "width");
            const double height = requiredNaturalSide(record, "height");
            const qsizetype offset = byteCount(record, "offset", size);
            const qsizetype length = byteCount(record, "length", size);
            const quint64 start = dataStart + quint64(offset);
            if (start + quint64(length) > quint64(size))
                damaged();
            StoredImage image{id,
                              Blob{QByteArray(), mime ? QString::fromStdString(
                                                            mime->get_ref<const std::string&>())
                                                      : QString()},
                              width, height};
            const ByteRange range{qsizetype(start), length};
            const auto known = imageIndex.constFind(id);
            if (known != imageIndex.constEnd()) {
                content.images[*known] = std::move(image);
                ranges[*known] = range;
            } else {
                imageIndex.insert(id, content.images.size());
                content.images.append(std::move(image));
                ranges.append(range);
            }
        }
    }
    if (const json* items = optionalMember(header, "items", json::value_t::array)) {
        content.items.reserve(qsizetype(items->size()));
        for (const json& record : *items) {
            if (!record.is_object())
                damaged();
            Item item{requiredString(record, "id"), requiredString(record, "assetId"),
                      requiredFinite(record, "x"),  requiredFinite(record, "y"),
                      requiredExtent(record, "w"),  requiredExtent(record, "h")};
            if (imageIndex.contains(item.assetId))
                content.items.append(std::move(item));
        }
    }

    content.view = readView(header);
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
