#include "model/app_error.h"
#include "model/doc.h"
#include "project/json_writer.h"
#include "project/project_file.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Copying into a new buffer is bound as much by the system handing out its pages as by the copy
// itself; for a large project both go faster on several cores. Below this many bytes per thread,
// starting one costs more than it saves.
constexpr qsizetype BYTES_PER_COPY_THREAD = qsizetype(64) << 20;
constexpr qsizetype MOST_COPY_THREADS = 4;

struct Piece
{
    const char* from;
    qsizetype length;
};

// Copies the pieces one after another to `to` (`total` bytes in all), the output cut into equal
// ranges that threads copy side by side.
void copyPieces(char* to, const std::vector<Piece>& pieces, qsizetype total)
{
    const auto copyRange = [to, &pieces](qsizetype begin, qsizetype end) {
        qsizetype offset = 0;
        for (const Piece& piece : pieces) {
            const qsizetype first = std::max(begin, offset);
            const qsizetype last = std::min(end, offset + piece.length);
            if (first < last)
                std::memcpy(to + first, piece.from + (first - offset), size_t(last - first));
            offset += piece.length;
            if (offset >= end)
                break;
        }
    };
    const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype parts =
        std::clamp<qsizetype>(total / BYTES_PER_COPY_THREAD, 1, std::min(cores, MOST_COPY_THREADS));
    std::vector<std::thread> helpers;
    for (qsizetype part = 1; part < parts; ++part) {
        const qsizetype begin = total * part / parts;
        const qsizetype end = total * (part + 1) / parts;
        try {
            helpers.emplace_back(copyRange, begin, end);
        } catch (const std::system_error&) {
            // No thread to be had: this one copies that range too.
            copyRange(begin, end);
        }
    }
    copyRange(0, total / parts);
    for (std::thread& helper : helpers)
        helper.join();
}


void putLittleEndian32(char* at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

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
        const Item& item = snapshot.items[i];
        out.append(i == 0 ? "{\"id\":" : ",{\"id\":");
        appendJsonString(out, item.id);
        out.append(",\"assetId\":");
        appendJsonString(out, item.assetId);
        for (const auto& [name, value] :
             {std::pair{"x", item.x}, {"y", item.y}, {"w", item.w}, {"h", item.h}}) {
            out.append(',');
            appendMember(out, name, value);
        }
        out.append('}');
    }
    out.append("],\"assets\":[");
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

ProjectSnapshot snapshotProject(const Doc& doc)
{
    ProjectSnapshot snapshot{doc.title(), doc.view(), doc.items(), {}};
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

QByteArray encodeProject(const ProjectSnapshot& snapshot)
{
    const QByteArray header = headerJson(snapshot);
    if (quint64(header.size()) > std::numeric_limits<quint32>::max())
        throw AppError(QStringLiteral("The project has too many images to be saved in one file."));
    qsizetype total = HEADER_SIZE + header.size();
    std::vector<Piece> images;
    images.reserve(snapshot.assets.size());
    for (const Asset& asset : snapshot.assets) {
        const QByteArray& bytes = asset.blob().bytes;
        images.push_back({bytes.constData(), bytes.size()});
        total += bytes.size();
    }

    // One buffer of the exact size; every image's bytes are copied into it once.
    QByteArray file(total, Qt::Uninitialized);
    char* at = file.data();
    std::memcpy(at, PROJECT_MAGIC, 8);
    putLittleEndian32(at + 8, FORMAT_VERSION);
    putLittleEndian32(at + 12, static_cast<quint32>(header.size()));
    std::memcpy(at + HEADER_SIZE, header.constData(), header.size());
    at += HEADER_SIZE + header.size();
    copyPieces(at, images, total - (HEADER_SIZE + header.size()));
    return file;
}

QByteArray encodeProject(const Doc& doc)
{
    return encodeProject(snapshotProject(doc));
}
