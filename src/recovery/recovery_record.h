// The record of one project's recovery copy: what it is called, where it was saved, and its project
// file's header (items, view, assets), with where each image's bytes are kept instead of the bytes
// themselves. Plain values and pure functions over memory; any thread.
//
// A record file is "OLVRECOV", a format version and the length of the JSON part (little-endian
// 32-bit each), a 32-byte BLAKE2b-256 digest of everything after it, the JSON part, then the
// project file's header exactly as a save writes it. Anything that does not check out, from the
// digest to each number, makes the whole record damaged: a record is written in one piece, so a
// part of it is never worth restoring.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

inline constexpr char RECORD_MAGIC[] = "OLVRECOV";
inline constexpr quint32 RECORD_VERSION = 1;
// A record holds items and asset references, never image bytes: a record this large is not one.
inline constexpr qint64 RECORD_LIMIT = qint64(1) << 30;

// Where the bytes of one image of a recovery copy are kept: an entry of the recovery store named
// by the digest of the bytes, or a stretch of the project's own saved file.
struct ImageSource
{
    qint64 length = 0;
    // Lower-case hex BLAKE2b-256 of the bytes; empty when they are in the project's file.
    QByteArray storeKey;
    // Position of the bytes in the project's file, when storeKey is empty.
    qint64 fileOffset = 0;
    // storeKeyOf() of the bytes in the project's file, so that they are known by what they are
    // even once the file's identity has changed. Empty in records of older versions, and in a
    // first record written before the digests of an opened project's images were worked out.
    QByteArray fileDigest;

    // Whether the bytes are in the project's file.
    bool inSavedFile() const { return storeKey.isEmpty() && length > 0; }

    friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

struct RecoveryRecord
{
    QString title;
    // Empty when the project has no file yet.
    QString filePath;
    // fileIdentity() of the project's file when any image is kept in it: while it is unchanged,
    // restoring trusts the stretches without digesting them again.
    QByteArray fileIdentity;
    // FileStamp::toText() of the version of the project's file that the copy's project was opened
    // from or last saved to; empty when it has none. A restored project keeps it, so that its save
    // asks before replacing a file that another program changed since.
    QByteArray fileStamp;
    // One per image of the header's asset list, in its order.
    QList<ImageSource> sources;
    // The project file's first part: magic, version, JSON length and the JSON header.
    QByteArray projectHeader;

    friend bool operator==(const RecoveryRecord&, const RecoveryRecord&) = default;
};

QByteArray encodeRecord(const RecoveryRecord& record);
// Throws AppError("The recovery copy is damaged.") for anything that is not a whole record.
RecoveryRecord decodeRecord(const QByteArray& bytes);

// The digest that names a store entry.
QByteArray storeKeyOf(const QByteArray& bytes);
// True for what storeKeyOf gives: 64 lower-case hex digits, safe as a file name.
bool isStoreKey(const QByteArray& key);
