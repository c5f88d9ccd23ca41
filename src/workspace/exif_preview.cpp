/*
 * Finds the preview by narrowing views of the JPEG: exifBlock walks the segments to the EXIF
 * payload, Tiff reads numbers from it, directoryAt follows the first directory to the second, and
 * previewBytes cuts out the range that one names. No image bytes are copied until exifPreview
 * returns, so the views depend on the input staying alive. A failed step gives nullopt or an empty
 * view, which ends as an empty result. Tiff::open has to run before other reads, since it sets
 * their byte order.
 */
#include "workspace/exif_preview.h"

#include <QByteArrayView>

#include <optional>

namespace {

constexpr unsigned char MARKER = 0xff;
constexpr unsigned char START_OF_IMAGE = 0xd8;
constexpr unsigned char START_OF_SCAN = 0xda;
constexpr unsigned char END_OF_IMAGE = 0xd9;
constexpr unsigned char APP1 = 0xe1;
constexpr char EXIF_SIGNATURE[] = "Exif\0\0";
// Given explicitly so that both NULs are compared but the literal's own terminator, a seventh
// byte, is not.
constexpr qsizetype EXIF_SIGNATURE_SIZE = 6;

// TIFF tags: the orientation in the first directory, the preview's place in the second.
constexpr quint16 ORIENTATION = 0x0112;
constexpr quint16 PREVIEW_OFFSET = 0x0201;
constexpr quint16 PREVIEW_LENGTH = 0x0202;
constexpr quint16 UPRIGHT = 1;
constexpr quint16 TYPE_SHORT = 3;
constexpr quint16 TYPE_LONG = 4;
constexpr qsizetype ENTRY_SIZE = 12;

// The TIFF structure inside an EXIF block. Every read is checked against the block's end.
class Tiff
{
public:
    explicit Tiff(QByteArrayView bytes) : m_bytes(bytes) {}

    // Reads the byte order and the magic number.
    bool open()
    {
        // Eight bytes cover the byte order, the magic number and the first directory's offset at
        // 4.
        if (m_bytes.size() < 8)
            return false;
        if (m_bytes.first(2) == QByteArrayView("II"))
            m_littleEndian = true;
        else if (m_bytes.first(2) == QByteArrayView("MM"))
            m_littleEndian = false;
        else
            return false;
        return u16(2) == 42;
    }

    std::optional<quint32> u16(qsizetype at) const { return number(at, 2); }
    std::optional<quint32> u32(qsizetype at) const { return number(at, 4); }
    qsizetype size() const { return m_bytes.size(); }
    QByteArrayView bytes() const { return m_bytes; }

private:
    std::optional<quint32> number(qsizetype at, qsizetype width) const
    {
        // Subtracting the width keeps the test from overflowing; a block shorter than the width
        // gives a negative bound, which rejects every position.
        if (at < 0 || at > m_bytes.size() - width)
            return std::nullopt;
        quint32 value = 0;
        for (qsizetype i = 0; i < width; ++i) {
            // The most significant byte goes in first, so little-endian numbers are read
            // backwards: bytes 12 01 give 0x0112.
            const auto byte = quint32(quint8(m_bytes[at + (m_littleEndian ? width - 1 - i : i)]));
            value = value << 8 | byte;
        }
        return value;
    }

    QByteArrayView m_bytes;
    bool m_littleEndian = true;
};

// One directory's entries by tag; the value of a SHORT or LONG entry that holds one number.
struct Directory
{
    qsizetype start = 0;
    quint32 count = 0;

    std::optional<quint32> value(const Tiff& tiff, quint16 tag) const
    {
        for (quint32 i = 0; i < count; ++i) {
            // Entries follow a two-byte count: with start 8, entry 1 lies at 22. Within an entry
            // the type is at 2, the number of values at 4 and the value at 8.
            const qsizetype entry = start + 2 + qsizetype(i) * ENTRY_SIZE;
            if (tiff.u16(entry) != tag)
                continue;
            const std::optional<quint32> type = tiff.u16(entry + 2);
            if (tiff.u32(entry + 4) != 1)
                return std::nullopt;
            // A SHORT fills the first two bytes of the four-byte value field; read as 32 bits, a
            // big-endian 1 would come out as 0x00010000.
            if (type == TYPE_SHORT)
                return tiff.u16(entry + 8);
            if (type == TYPE_LONG)
                return tiff.u32(entry + 8);
            return std::nullopt;
        }
        return std::nullopt;
    }
};

// The directory at `offset`, when all of its entries and the offset of the next one are inside.
std::optional<Directory> directoryAt(const Tiff& tiff, std::optional<quint32> offset)
{
    if (!offset || *offset == 0)
        return std::nullopt;
    const std::optional<quint32> count = tiff.u16(*offset);
    // The last 4 bytes are the next directory's offset: one entry at offset 8 needs 26 bytes.
    if (!count || qsizetype(*offset) + 2 + qsizetype(*count) * ENTRY_SIZE + 4 > tiff.size())
        return std::nullopt;
    return Directory{qsizetype(*offset), *count};
}

// The payload of the first EXIF block among the segments before the image data.
QByteArrayView exifBlock(QByteArrayView jpeg)
{
    if (jpeg.size() < 4 || quint8(jpeg[0]) != MARKER || quint8(jpeg[1]) != START_OF_IMAGE)
        return {};
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == MARKER) {
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == MARKER) {
            // Fill bytes before a marker.
            ++at;
            continue;
        }
        if (marker == START_OF_SCAN || marker == END_OF_IMAGE)
            return {};
        // The length counts its own two bytes but not the marker: 16 at position 2 means a payload
        // of 14 bytes from 6, and the next segment at 20.
        const qsizetype length = qsizetype(quint8(jpeg[at + 2])) << 8 | quint8(jpeg[at + 3]);
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        const QByteArrayView payload = jpeg.sliced(at + 4, length - 2);
        if (marker == APP1 &&
            payload.startsWith(QByteArrayView(EXIF_SIGNATURE, EXIF_SIGNATURE_SIZE)))
            return payload.sliced(EXIF_SIGNATURE_SIZE);
        at += 2 + length;
    }
    return {};
}

// The preview's bytes inside the JPEG's.
QByteArrayView previewBytes(QByteArrayView jpeg)
{
    Tiff tiff(exifBlock(jpeg));
    if (!tiff.open())
        return {};
    const std::optional<Directory> first = directoryAt(tiff, tiff.u32(4));
    if (!first)
        return {};
    const std::optional<quint32> orientation = first->value(tiff, ORIENTATION);
    // An image without a readable orientation counts as upright.
    if (orientation && *orientation != UPRIGHT)
        return {};
    const std::optional<Directory> second =
        directoryAt(tiff, tiff.u32(first->start + 2 + qsizetype(first->count) * ENTRY_SIZE));
    if (!second)
        return {};
    const std::optional<quint32> offset = second->value(tiff, PREVIEW_OFFSET);
    const std::optional<quint32> length = second->value(tiff, PREVIEW_LENGTH);
    // The offset counts from the start of the TIFF data, not of the JPEG. It is checked before the
    // subtraction, which therefore cannot go negative.
    if (!offset || !length || *length < 4 || *offset > tiff.size() ||
        *length > tiff.size() - qsizetype(*offset))
        return {};
    const QByteArrayView preview = tiff.bytes().sliced(*offset, *length);
    if (quint8(preview[0]) != MARKER || quint8(preview[1]) != START_OF_IMAGE)
        return {};
    return preview;
}

} // namespace

QByteArray exifPreview(const QByteArray& jpeg)
{
    return previewBytes(jpeg).toByteArray();
}
