// A JPEG with an EXIF block made by the tests: an optional orientation in the first directory and
// an embedded preview in the second, with ways to make either lie. Plain functions; test thread.
#pragma once

#include <QByteArray>

struct ExifBlock
{
    QByteArray preview;
    bool bigEndian = false;
    // 0: no orientation entry.
    quint16 orientation = 0;
    // Added to the preview's offset and length as written, to make them point elsewhere.
    qint64 offsetShift = 0;
    qint64 lengthShift = 0;
    // Without it the first directory is the last.
    bool secondDirectory = true;
    // The second directory's entry count as written; 0 writes the true count.
    quint16 claimedEntries = 0;
};

// The JPEG's bytes with the block as an APP1 segment right after the start of the image.
inline QByteArray withExifBlock(QByteArray jpeg, const ExifBlock& block)
{
    QByteArray tiff;
    const auto put = [&tiff, &block](quint64 value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = block.bigEndian ? 8 * (width - 1 - i) : 8 * i;
            tiff += char((value >> shift) & 0xff);
        }
    };
    const auto entry = [&put](quint16 tag, quint16 type, quint32 value) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        // A SHORT sits in the first two bytes of the value field.
        if (type == 3) {
            put(value, 2);
            put(0, 2);
        } else {
            put(value, 4);
        }
    };
    tiff += block.bigEndian ? "MM" : "II";
    put(42, 2);
    put(8, 4);
    const int firstEntries = block.orientation ? 1 : 0;
    const quint32 second = 8 + 2 + 12 * firstEntries + 4;
    put(firstEntries, 2);
    if (block.orientation)
        entry(0x0112, 3, block.orientation);
    put(block.secondDirectory ? second : 0, 4);
    const quint32 previewAt = second + 2 + 2 * 12 + 4;
    put(block.claimedEntries ? block.claimedEntries : 2, 2);
    entry(0x0201, 4, quint32(previewAt + block.offsetShift));
    entry(0x0202, 4, quint32(block.preview.size() + block.lengthShift));
    put(0, 4);
    tiff += block.preview;

    QByteArray segment("\xff\xe1", 2);
    const int length = 2 + 6 + int(tiff.size());
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += QByteArray("Exif\0\0", 6);
    segment += tiff;
    return jpeg.insert(2, segment);
}
