// Small image files whose headers state huge images, of every format the program opens, and
// projects of many image records over one such file: what a mailed project may hold. Built in
// memory (no binary files); plain functions for the tests and the benchmarks (their own thread).
#pragma once

#include "project/project_file.h"
#include "support/image_encoding.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QtEndian>

#include <array>
#include <cstring>

namespace bombs {

struct Bomb
{
    const char* name;
    QString mime;
    QByteArray bytes;
};

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray littleEndian(quint32 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

inline quint32 crc32(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> made{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return bigEndian32(quint32(data.size())) + typed + bigEndian32(crc32(typed));
}

// A PNG whose rows are all zero, compressed as tightly as zlib can: a few hundredths of a percent
// of what its pixels take.
inline QByteArray zeroPng(int width, int height, int depth, int colour)
{
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const qsizetype row = 1 + (qsizetype(width) * depth * channels + 7) / 8;
    const QByteArray raw(row * height, '\0');
    // qCompress puts the length in front of a zlib stream, which is what IDAT holds.
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height));
    header.append(char(depth)).append(char(colour)).append(3, '\0');
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", header);
    if (colour == 3)
        png += pngChunk("PLTE", QByteArray("\0\0\0\xff\xff\xff", 6));
    png += pngChunk("IDAT", zlib);
    png += pngChunk("IEND", {});
    return png;
}

// A small JPEG with its frame's size replaced and its data cut short.
inline QByteArray hugeJpeg(bool progressive, int side, qsizetype keep)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray jpeg = encodeImage(image, "jpeg", progressive).bytes;
    const char marker = progressive ? '\xC2' : '\xC0';
    for (qsizetype at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == '\xFF' && jpeg[at + 1] == marker) {
            qToBigEndian(quint16(side), jpeg.data() + at + 5);
            qToBigEndian(quint16(side), jpeg.data() + at + 7);
            break;
        }
    }
    return jpeg.left(keep);
}

// A GIF whose logical screen is huge and whose one frame is a single pixel.
inline QByteArray hugeGif(int side)
{
    QByteArray gif("GIF89a");
    gif += littleEndian(quint32(side), 2) + littleEndian(quint32(side), 2);
    gif += QByteArray("\x80\x00\x00", 3) + QByteArray("\0\0\0\xff\xff\xff", 6);
    gif += QByteArray(",\0\0\0\0\x01\0\x01\0\0", 10);
    gif += QByteArray("\x02\x02\x44\x01\0;", 6);
    return gif;
}

// A BMP of 24-bit rows stated at a huge size, with almost none of its pixels.
inline QByteArray hugeBmp(int side, quint32 compression)
{
    QByteArray info = littleEndian(40, 4) + littleEndian(quint32(side), 4) +
                      littleEndian(quint32(side), 4) + littleEndian(1, 2) +
                      littleEndian(compression ? 8 : 24, 2) + littleEndian(compression, 4) +
                      littleEndian(0, 4) + littleEndian(2835, 4) + littleEndian(2835, 4) +
                      littleEndian(compression ? 2 : 0, 4) + littleEndian(0, 4);
    QByteArray palette = compression ? QByteArray("\0\0\0\0\xff\xff\xff\0", 8) : QByteArray();
    // Run-length data that ends the bitmap at once.
    QByteArray pixels = compression ? QByteArray("\0\x01", 2) : QByteArray(64, '\x7f');
    const quint32 offset = 14 + quint32(info.size() + palette.size());
    return "BM" + littleEndian(offset + quint32(pixels.size()), 4) + littleEndian(0, 4) +
           littleEndian(offset, 4) + info + palette + pixels;
}

// An icon file whose one image is a PNG of its own, at a size the directory cannot tell.
inline QByteArray pngIcon(const QByteArray& png)
{
    QByteArray ico = littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(1, 2);
    ico += QByteArray("\0\0\0\0", 4) + littleEndian(1, 2) + littleEndian(32, 2);
    ico += littleEndian(quint32(png.size()), 4) + littleEndian(6 + 16, 4);
    return ico + png;
}

// A lossless WebP header stating the largest size the format has, with no image data after it.
inline QByteArray hugeWebp()
{
    const quint32 side = 16383;
    const quint32 bits = (side - 1) | ((side - 1) << 14);
    QByteArray vp8l = QByteArray("\x2f", 1) + littleEndian(bits, 4) + QByteArray(16, '\0');
    QByteArray chunk = "VP8L" + littleEndian(quint32(vp8l.size()), 4) + vp8l;
    return "RIFF" + littleEndian(quint32(4 + chunk.size()), 4) + "WEBP" + chunk;
}

// An AVIF whose stated size (its 'ispe' property) is replaced; the AV1 data stays small.
inline QByteArray hugeAvif(QByteArray avif, quint32 side)
{
    const qsizetype at = avif.indexOf("ispe");
    if (at >= 0 && at + 16 <= avif.size()) {
        qToBigEndian(side, avif.data() + at + 8);
        qToBigEndian(side, avif.data() + at + 12);
    }
    return avif;
}

inline QByteArray svg(int width, int height)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"100%%\" height=\"100%%\" fill=\"#36c\"/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8()
        .replace("%%", "%");
}

// Every format the program opens; `avif` is a small AVIF file to restate the size of.
inline QList<Bomb> everyBomb(const QByteArray& avif)
{
    return {
        {"jpeg-baseline", QStringLiteral("image/jpeg"), hugeJpeg(false, 16384, 700)},
        {"jpeg-progressive", QStringLiteral("image/jpeg"), hugeJpeg(true, 16384, 440)},
        {"png-1bit", QStringLiteral("image/png"), zeroPng(16384, 16384, 1, 0)},
        {"png-8bit", QStringLiteral("image/png"), zeroPng(8192, 8192, 8, 0)},
        {"png-16bit", QStringLiteral("image/png"), zeroPng(4096, 4096, 16, 6)},
        {"png-palette", QStringLiteral("image/png"), zeroPng(16384, 8192, 1, 3)},
        {"png-32bit", QStringLiteral("image/png"), zeroPng(8192, 4096, 8, 6)},
        {"gif", QStringLiteral("image/gif"), hugeGif(16384)},
        {"bmp", QStringLiteral("image/bmp"), hugeBmp(16384, 0)},
        {"bmp-rle", QStringLiteral("image/bmp"), hugeBmp(16384, 1)},
        {"ico", QStringLiteral("image/x-icon"), pngIcon(zeroPng(16384, 16384, 1, 0))},
        {"webp", QStringLiteral("image/webp"), hugeWebp()},
        {"avif", QStringLiteral("image/avif"), hugeAvif(avif, 16384)},
        {"svg", QStringLiteral("image/svg+xml"), svg(16384, 16384)},
    };
}

// A project of `items` items of the same size side by side, over `records` image records that all
// point at the same stored bytes (item i shows record i modulo `records`).
inline QByteArray sharedBytesProject(const Bomb& bomb, int records, int items = -1)
{
    if (items < 0)
        items = records;
    QByteArray itemText;
    QByteArray assetText;
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        itemText += QByteArray(i ? "," : "") + "{\"id\":\"i" + n + "\",\"assetId\":\"a" +
                    QByteArray::number(i % records) +
                    "\",\"x\":" + QByteArray::number((i % 100) * 110) +
                    ",\"y\":" + QByteArray::number((i / 100) * 110) + ",\"w\":100,\"h\":100}";
    }
    for (int i = 0; i < records; ++i) {
        assetText += QByteArray(i ? "," : "") + "{\"id\":\"a" + QByteArray::number(i) +
                     "\",\"mime\":\"" + bomb.mime.toUtf8() +
                     "\",\"width\":100,\"height\":100,\"offset\":0,\"length\":" +
                     QByteArray::number(bomb.bytes.size()) + "}";
    }
    const QByteArray json =
        "{\"title\":\"Bomb\",\"items\":[" + itemText + "],\"assets\":[" + assetText + "]}";
    return PROJECT_MAGIC + littleEndian(FORMAT_VERSION, 4) + littleEndian(quint32(json.size()), 4) +
           json + bomb.bytes;
}

} // namespace bombs
