#include "model/app_error.h"
#include "model/doc.h"
#include "project/project_file.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const QString kNotAProject = QStringLiteral("This is not an Olvarent project file.");
const QString kNewerVersion =
    QStringLiteral("This project was saved by a newer version of Olvarent.");
const QString kDamaged = QStringLiteral("The project file is damaged.");

[[noreturn]] void damaged()
{
    throw AppError(kDamaged);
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
    return View{x->get<double>(), y->get<double>(), zoom->get<double>()};
}

} // namespace

ProjectContent readProject(const QByteArray& file, const QString& name)
{
    const qsizetype size = file.size();
    if (size < HEADER_SIZE || std::memcmp(file.constData(), PROJECT_MAGIC, 8) != 0)
        throw AppError(kNotAProject);
    if (getLittleEndian32(file.constData() + 8) > FORMAT_VERSION)
        throw AppError(kNewerVersion);
    const quint64 dataStart = quint64(HEADER_SIZE) + getLittleEndian32(file.constData() + 12);
    if (dataStart > quint64(size))
        damaged();
    const json header = parseHeader(file.constData() + HEADER_SIZE, file.constData() + dataStart);
    if (!header.is_object())
        damaged();

    ProjectContent content;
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
            const double width = requiredNumber(record, "width");
            const double height = requiredNumber(record, "height");
            const qsizetype offset = byteCount(record, "offset", size);
            const qsizetype length = byteCount(record, "length", size);
            const quint64 start = dataStart + quint64(offset);
            if (start + quint64(length) > quint64(size))
                damaged();
            StoredImage image{id,
                              Blob{sharedSlice(file, qsizetype(start), length),
                                   mime
                                       ? QString::fromStdString(mime->get_ref<const std::string&>())
                                       : QString()},
                              width, height};
            const auto known = imageIndex.constFind(id);
            if (known != imageIndex.constEnd()) {
                content.images[*known] = std::move(image);
            } else {
                imageIndex.insert(id, content.images.size());
                content.images.append(std::move(image));
            }
        }
    }

    if (const json* items = optionalMember(header, "items", json::value_t::array)) {
        content.items.reserve(qsizetype(items->size()));
        for (const json& record : *items) {
            if (!record.is_object())
                damaged();
            Item item{requiredString(record, "id"), requiredString(record, "assetId"),
                      requiredNumber(record, "x"),  requiredNumber(record, "y"),
                      requiredNumber(record, "w"),  requiredNumber(record, "h")};
            if (imageIndex.contains(item.assetId))
                content.items.append(std::move(item));
        }
    }

    content.view = readView(header);
    return content;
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
