/*
 * Checks that a recovery record survives encoding and decoding unchanged, and that decodeRecord()
 * refuses anything else with one message. The refused inputs are either a valid record that was
 * then altered, or JSON wrapped by sealed() with a matching digest, which gets past the digest
 * check to the checks on the members.
 */
#include "model/app_error.h"
#include "recovery/recovery_record.h"

#include <QCryptographicHash>

#include <cstring>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The sources cover three forms: an image in the store, one at offset 96 of the saved file with
// its digest, and an empty one with no place at all. The title has quotes and a non-ASCII dash,
// which the JSON must carry through.
RecoveryRecord sample()
{
    RecoveryRecord record;
    record.title = u"Trip – \"day 2\""_s;
    record.filePath = u"/home/me/Trip.olvarent"_s;
    record.fileIdentity = "2049:1234:5000:1.5:1.5";
    record.fileStamp = "2049:1234:5000:1700000000000000001";
    record.sources = {ImageSource{300, storeKeyOf("abc"), 0, {}},
                      ImageSource{4200, {}, 96, storeKeyOf("def")}, ImageSource{0, {}, 0, {}}};
    // The length is given because the bytes contain zeros, at which a plain literal would be cut:
    // 8 + 4 + 4 + 2 = 18.
    record.projectHeader = QByteArray("OLVARENT\x01\0\0\0\x02\0\0\0{}", 18);
    return record;
}

// A record with the given JSON part whose digest checks out, as a program that means harm could
// write it.
QByteArray sealed(const QByteArray& meta, quint32 version = RECORD_VERSION)
{
    QByteArray out("OLVRECOV");
    // Version and JSON length follow as four bytes each, lowest first: a length of 300 becomes 2c
    // 01 00 00.
    for (quint32 value : {version, quint32(meta.size())}) {
        for (int i = 0; i < 4; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    }
    // The digest covers the JSON alone and takes 32 bytes, so the JSON starts at 8 + 8 + 32 = 48.
    out.append(QCryptographicHash::hash(meta, QCryptographicHash::Blake2b_256));
    out.append(meta);
    return out;
}

TEST(RecoveryRecord, ReadsBackWhatItWrote)
{
    const RecoveryRecord record = sample();
    EXPECT_EQ(decodeRecord(encodeRecord(record)), record);
    // A record of the first version refers to bytes in the file without their digest.
    RecoveryRecord older = record;
    // Only the second source lies in the file, so it is the only one with a digest to drop.
    older.sources[1].fileDigest.clear();
    EXPECT_EQ(decodeRecord(encodeRecord(older)), older);
    EXPECT_FALSE(encodeRecord(older).contains("digest"));
    // A project without a file version writes no member for it, as records always were.
    RecoveryRecord unstamped = record;
    unstamped.fileStamp.clear();
    EXPECT_EQ(decodeRecord(encodeRecord(unstamped)), unstamped);
    EXPECT_FALSE(encodeRecord(unstamped).contains("fileStamp"));
}

TEST(RecoveryRecord, AnythingButAWholeRecordIsDamaged)
{
    // The changed byte at 70 lies past the 48 bytes before the JSON, so it is the digest that
    // gives it away.
    const QByteArray whole = encodeRecord(sample());
    const QByteArray key = storeKeyOf("abc");
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut", whole.left(whole.size() - 1)},
        {"another magic", QByteArray("OLVARENT") + whole.mid(8)},
        {"a byte changed", QByteArray(whole).replace(70, 1, "?")},
        {"a newer version",
         sealed(R"({"title":"","filePath":"","fileIdentity":"","sources":[]})", 2)},
        {"not JSON", sealed("{\"title\":")},
        {"a file version that is not one",
         sealed(R"({"title":"","filePath":"","fileIdentity":"","fileStamp":"1:2","sources":[]})")},
        {"a title that is not text",
         sealed(R"({"title":5,"filePath":"","fileIdentity":"","sources":[]})")},
        {"a store key that walks out of the store",
         sealed(
             R"({"title":"","filePath":"","fileIdentity":"","sources":[{"length":1,"store":"../../x"}]})")},
        {"an upper-case store key",
         sealed(R"({"title":"","filePath":"","fileIdentity":"","sources":[{"length":1,"store":")" +
                key.toUpper() + "\"}]}")},
        {"a negative length",
         sealed(R"({"title":"","filePath":"","fileIdentity":"","sources":[{"length":-1,"store":")" +
                key + "\"}]}")},
        {"a length beyond any file",
         sealed(
             R"({"title":"","filePath":"","fileIdentity":"","sources":[{"length":9223372036854775807,"store":")" +
             key + "\"}]}")},
        {"bytes in a file without its identity",
         sealed(
             R"({"title":"","filePath":"/a","fileIdentity":"","sources":[{"length":5,"fileOffset":0}]})")},
        {"a digest of bytes in the file that is not one",
         sealed(
             R"({"title":"","filePath":"/a","fileIdentity":"1","sources":[{"length":5,"fileOffset":0,"digest":"../x"}]})")},
        {"sources that are not a list",
         sealed(R"({"title":"","filePath":"","fileIdentity":"","sources":{}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            decodeRecord(c.bytes);
            // Reached only when decodeRecord() returns instead of throwing.
            ADD_FAILURE() << "read as a record";
        } catch (const AppError& error) {
            // The message is the same for every case, so it does not tell which check refused the
            // bytes. A new case needs JSON that is right in everything but the point it tests.
            EXPECT_EQ(error.message(), u"The recovery copy is damaged."_s);
        }
    }
}

} // namespace
