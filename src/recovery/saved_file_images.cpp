#include "recovery/saved_file_images.h"

#include "project/project_file.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A header this large holds millions of items; one larger is not read for this.
constexpr qint64 HEADER_LIMIT = qint64(256) << 20;
constexpr qint64 PIECE = qint64(1) << 20;

bool isCount(const json& value)
{
    return value.is_number_unsigned() && value.get<std::uint64_t>() < (std::uint64_t(1) << 62);
}

} // namespace

QHash<QString, std::pair<qint64, qint64>> savedFileImages(const QString& path)
{
    QHash<QString, std::pair<qint64, qint64>> places;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return places;
    const qint64 size = file.size();
    const QByteArray prefix = file.read(HEADER_SIZE);
    if (prefix.size() != HEADER_SIZE || std::memcmp(prefix.constData(), PROJECT_MAGIC, 8) != 0
        || qFromLittleEndian<quint32>(prefix.constData() + 8) != FORMAT_VERSION)
        return places;
    const qint64 jsonSize = qFromLittleEndian<quint32>(prefix.constData() + 12);
    if (jsonSize > HEADER_LIMIT || jsonSize > size - HEADER_SIZE)
        return places;
    const QByteArray header = file.read(jsonSize);
    if (header.size() != jsonSize)
        return places;
    const qint64 dataStart = HEADER_SIZE + jsonSize;
    const json parsed = json::parse(header.cbegin(), header.cend(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("assets") || !parsed["assets"].is_array())
        return places;
    for (const json& asset : parsed["assets"]) {
        if (!asset.is_object() || !asset.contains("id") || !asset["id"].is_string()
            || !asset.contains("offset") || !isCount(asset["offset"]) || !asset.contains("length")
            || !isCount(asset["length"]))
            continue;
        const auto offset = qint64(asset["offset"].get<std::uint64_t>());
        const auto length = qint64(asset["length"].get<std::uint64_t>());
        if (offset > size - dataStart || length > size - dataStart - offset)
            continue;
        const auto& id = asset["id"].get_ref<const std::string&>();
        places.insert(QString::fromUtf8(id.data(), qsizetype(id.size())),
                      {dataStart + offset, length});
    }
    return places;
}

bool fileHoldsBytes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    QByteArray piece(std::min(PIECE, qint64(bytes.size())), Qt::Uninitialized);
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 want = std::min(PIECE, bytes.size() - done);
        if (file.read(piece.data(), want) != want
            || std::memcmp(piece.constData(), bytes.constData() + done, size_t(want)) != 0)
            return false;
        done += want;
    }
    return true;
}
