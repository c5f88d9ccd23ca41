/*
 * Turns a recovery record into one checked byte string and back. Encoding joins the JSON part and
 * the project header into a body, digests it, and puts a fixed prefix and that digest in front.
 * Decoding checks prefix and digest before it parses anything, so the JSON library sees only bytes
 * whose digest matched. A failed check and an exception of that library end in the same AppError.
 * The key functions at the end give and test the hex form of the same digest, which decoding uses
 * for the keys it reads.
 */
#include "recovery/recovery_record.h"

#include "model/app_error.h"
#include "model/file_stamp.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cstring>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Eight bytes of magic, four of version, four of JSON length; the digest follows at byte 16 and
// the body at byte 48. RecoveryStore::writeRecord cuts the digest out by the same numbers, so both
// must change together.
constexpr qsizetype PREFIX_SIZE = 16;
constexpr qsizetype DIGEST_SIZE = 32;
constexpr auto DIGEST = QCryptographicHash::Blake2b_256;

[[noreturn]] void damaged()
{
    throw AppError(QStringLiteral("The recovery copy is damaged."));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString text(const json& value)
{
    if (!value.is_string())
        damaged();
    const auto& chars = value.get_ref<const std::string&>();
    return QString::fromUtf8(chars.data(), qsizetype(chars.size()));
}

// A whole number of bytes, at least 0 and below the limit of what a file may hold.
qint64 byteCount(const json& value)
{
    // The parser marks a whole number as unsigned only when it has no minus sign, so negative
    // numbers and fractions stop here.
    if (!value.is_number_unsigned())
        damaged();
    const auto number = value.get<std::uint64_t>();
    // With half the range as the limit, an offset and a length that both passed can be added
    // without overflow.
    if (number > std::uint64_t(std::numeric_limits<qint64>::max() / 2))
        damaged();
    return qint64(number);
}

} // namespace

QByteArray encodeRecord(const RecoveryRecord& record)
{
    json sources = json::array();
    for (const ImageSource& source : record.sources) {
        json entry{{"length", source.length}};
        if (source.storeKey.isEmpty()) {
            entry["fileOffset"] = source.fileOffset;
            if (!source.fileDigest.isEmpty())
                entry["digest"] = source.fileDigest.toStdString();
        } else {
            entry["store"] = source.storeKey.toStdString();
        }
        sources.push_back(std::move(entry));
    }
    json meta{{"title", utf8(record.title)},
              {"filePath", utf8(record.filePath)},
              {"fileIdentity", record.fileIdentity.toStdString()}};
    // Only when there is one, so that a record without it reads as records always have.
    if (!record.fileStamp.isEmpty())
        meta["fileStamp"] = record.fileStamp.toStdString();
    meta["sources"] = std::move(sources);
    // Object keys are kept sorted, so equal records give equal bytes; writeRecord relies on that
    // to skip a write whose digest has not changed.
    const std::string metaText = meta.dump();

    QByteArray body;
    body.reserve(qsizetype(metaText.size()) + record.projectHeader.size());
    body.append(metaText.data(), qsizetype(metaText.size()));
    body.append(record.projectHeader);

    QByteArray out(PREFIX_SIZE, Qt::Uninitialized);
    std::memcpy(out.data(), RECORD_MAGIC, 8);
    qToLittleEndian<quint32>(RECORD_VERSION, out.data() + 8);
    qToLittleEndian<quint32>(quint32(metaText.size()), out.data() + 12);
    out.append(QCryptographicHash::hash(body, DIGEST));
    out.append(body);
    return out;
}

RecoveryRecord decodeRecord(const QByteArray& bytes)
{
    // The size is tested first because the reads and slices below reach up to byte 48 without
    // another check.
    if (bytes.size() < PREFIX_SIZE + DIGEST_SIZE ||
        std::memcmp(bytes.constData(), RECORD_MAGIC, 8) != 0 ||
        qFromLittleEndian<quint32>(bytes.constData() + 8) != RECORD_VERSION)
        damaged();
    const QByteArrayView body = QByteArrayView(bytes).sliced(PREFIX_SIZE + DIGEST_SIZE);
    if (QCryptographicHash::hash(body, DIGEST) !=
        QByteArrayView(bytes).sliced(PREFIX_SIZE, DIGEST_SIZE))
        damaged();
    const qsizetype metaSize = qFromLittleEndian<quint32>(bytes.constData() + 12);
    // The length lies outside the digested body, so it needs its own check before first() and
    // sliced() use it.
    if (metaSize > body.size())
        damaged();

    RecoveryRecord record;
    try {
        const json meta = json::parse(body.first(metaSize).begin(), body.first(metaSize).end());
        record.title = text(meta.at("title"));
        record.filePath = text(meta.at("filePath"));
        record.fileIdentity = text(meta.at("fileIdentity")).toUtf8();
        if (meta.contains("fileStamp")) {
            record.fileStamp = text(meta.at("fileStamp")).toUtf8();
            // The stamp stays text in the record; parsing it here only proves that load() can
            // parse it later.
            if (!FileStamp::fromText(record.fileStamp))
                damaged();
        }
        const json& sources = meta.at("sources");
        if (!sources.is_array())
            damaged();
        for (const json& entry : sources) {
            ImageSource source;
            source.length = byteCount(entry.at("length"));
            if (entry.contains("store")) {
                source.storeKey = text(entry.at("store")).toUtf8();
                // load() appends this key to the store's folder to get a path, so nothing but a
                // digest's hex digits may pass.
                if (!isStoreKey(source.storeKey))
                    damaged();
            } else {
                source.fileOffset = byteCount(entry.at("fileOffset"));
                if (record.fileIdentity.isEmpty())
                    damaged();
                if (entry.contains("digest")) {
                    source.fileDigest = text(entry.at("digest")).toUtf8();
                    if (!isStoreKey(source.fileDigest))
                        damaged();
                }
            }
            record.sources.append(source);
        }
    } catch (const json::exception&) {
        damaged();
    }
    // The header is copied out of `bytes` unread; load() is where its content is parsed.
    record.projectHeader = body.sliced(metaSize).toByteArray();
    return record;
}

QByteArray storeKeyOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, DIGEST).toHex();
}

bool isStoreKey(const QByteArray& key)
{
    // Capitals are refused because storeKeyOf() gives none and load() compares keys byte for byte.
    return key.size() == 2 * DIGEST_SIZE && std::all_of(key.cbegin(), key.cend(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}
