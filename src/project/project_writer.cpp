/*
 * Turns a project into the bytes of a project file: a fixed header, a JSON description, then the
 * raw image bytes back to back. A Doc is first copied into a snapshot, and all encoding reads the
 * snapshot alone. The JSON gives each image's place as an offset and a length, while the bytes are
 * appended in a separate pass. Both passes must therefore walk the snapshot's assets in the same
 * order, or images would be read from the wrong place.
 */
#include "model/app_error.h"
#include "model/doc.h"
#include "model/item_fields.h"
#include "project/json_writer.h"
#include "project/project_file.h"

#include <QSet>

#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Shifts out the low byte first, so the result is the same on a machine of any byte order:
// 0x01020304 is stored as 04 03 02 01.
void putLittleEndian32(char* at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A member's name and colon, after a comma unless it is the object's first member.
void appendName(QByteArray& out, std::string_view name, bool& first)
{
    if (!first)
        out.append(',');
    first = false;
    out.append('"').append(name.data(), qsizetype(name.size())).append("\":");
}

// Writes no comma, so callers put one between members. The name goes out unescaped and must need
// no JSON escaping.
void appendMember(QByteArray& out, const char* name, double value)
{
    out.append('"').append(name).append("\":");
    appendJsonNumber(out, value);
}

QByteArray headerJson(const ProjectSnapshot& snapshot)
{
    QByteArray out;
    out.reserve(64 + snapshot.items.size() * 120 + snapshot.assets.size() * 140);
    out.append("{\"title\":");
    appendJsonString(out, snapshot.title);
    out.append(",\"view\":{");
    appendMember(out, "x", snapshot.view.x);
    out.append(',');
    appendMember(out, "y", snapshot.view.y);
    out.append(',');
    appendMember(out, "zoom", snapshot.view.zoom);
    out.append("},\"items\":[");
    for (qsizetype i = 0; i < snapshot.items.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendItemJson(out, snapshot.items[i]);
    }
    out.append("],\"assets\":[");
    // Offsets count from the first image byte, not from the start of the file, so the JSON's own
    // length does not affect them. Images of 100 and 50 bytes get offsets 0 and 100.
    double offset = 0;
    for (qsizetype i = 0; i < snapshot.assets.size(); ++i) {
        const Asset& asset = snapshot.assets[i];
        const QString& mime = asset.blob().type;
        out.append(i == 0 ? "{\"id\":" : ",{\"id\":");
        appendJsonString(out, asset.id());
        out.append(",\"mime\":");
        appendJsonString(out, mime.isEmpty() ? QStringLiteral("image/png") : mime);
        out.append(',');
        appendMember(out, "width", asset.width());
        out.append(',');
        appendMember(out, "height", asset.height());
        out.append(',');
        appendMember(out, "offset", offset);
        const auto length = double(asset.blob().bytes.size());
        out.append(',');
        appendMember(out, "length", length);
        out.append('}');
        offset += length;
    }
    out.append("]}");
    return out;
}

} // namespace

void appendItemJson(QByteArray& out, const Item& item)
{
    out.append('{');
    bool first = true;
    // A return in here leaves out one field. Only appendName clears `first`, so a field left out
    // before the first written one causes no stray comma.
    forEachItemField([&](const auto& field, std::size_t) {
        const auto& value = item.*field.member;
        if constexpr (IS_TEXT_FIELD<decltype(field)>) {
            appendName(out, field.name, first);
            appendJsonString(out, value);
        } else if constexpr (IS_BOOL_FIELD<decltype(field)>) {
            if (value == field.fallback)
                return;
            appendName(out, field.name, first);
            out.append(value ? "true" : "false");
        } else {
            // A field a reader takes as its fallback when missing is left out at it, so that a
            // board that never uses it is written as before the field existed.
            if (field.fallback && value == *field.fallback)
                return;
            appendName(out, field.name, first);
            appendJsonNumber(out, value);
        }
    });
    out.append('}');
}

ProjectSnapshot snapshotProject(const Doc& doc)
{
    ProjectSnapshot snapshot{doc.title(), doc.view(), doc.items(), {}};
    // Each asset goes in once, at its first use: items using A, B, A give A, B. Images that no
    // item uses are left out, and so are ids the project has no asset for.
    QSet<QString> seen;
    for (const Item& item : snapshot.items) {
        if (seen.contains(item.assetId))
            continue;
        seen.insert(item.assetId);
        const auto it = doc.assets().constFind(item.assetId);
        if (it != doc.assets().constEnd())
            snapshot.assets.append(*it);
    }
    return snapshot;
}

QList<QByteArray> encodeProjectParts(const ProjectSnapshot& snapshot)
{
    const QByteArray json = headerJson(snapshot);
    // The length field holds 32 bits, so a longer JSON must be refused before the cast below would
    // cut it short. Image bytes do not count towards this limit.
    if (quint64(json.size()) > std::numeric_limits<quint32>::max())
        throw AppError(QStringLiteral("The project has too many images to be saved in one file."));
    // The buffer starts uninitialized, so every byte has to be filled: magic at 0 to 7, version at
    // 8 to 11, JSON length at 12 to 15, JSON from HEADER_SIZE.
    QByteArray head(HEADER_SIZE + json.size(), Qt::Uninitialized);
    char* at = head.data();
    std::memcpy(at, PROJECT_MAGIC, 8);
    putLittleEndian32(at + 8, FORMAT_VERSION);
    putLittleEndian32(at + 12, static_cast<quint32>(json.size()));
    std::memcpy(at + HEADER_SIZE, json.constData(), json.size());

    QList<QByteArray> parts;
    parts.reserve(1 + snapshot.assets.size());
    parts.append(head);
    for (const Asset& asset : snapshot.assets) {
        // Skipping an empty image keeps later offsets right, as its JSON entry has length 0.
        if (!asset.blob().bytes.isEmpty())
            parts.append(asset.blob().bytes);
    }
    return parts;
}

QByteArray encodeProject(const ProjectSnapshot& snapshot)
{
    const QList<QByteArray> parts = encodeProjectParts(snapshot);
    qsizetype total = 0;
    for (const QByteArray& part : parts)
        total += part.size();
    QByteArray file;
    file.reserve(total);
    for (const QByteArray& part : parts)
        file.append(part);
    return file;
}

QByteArray encodeProject(const Doc& doc)
{
    return encodeProject(snapshotProject(doc));
}
