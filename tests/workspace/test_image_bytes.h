// Image files for the decoding tests: the fixtures, images encoded by Qt, and PNG files built chunk
// by chunk so that each shows one trait of a file. Plain functions; the test thread.
#pragma once

#include "support/image_encoding.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

// Fixtures under fixtures/, made with ImageMagick and avifenc 0.11 (speed 10, quantizer 20-30):
//   avif_alpha.avif     24 x 16, left half opaque red, right half blue at alpha 0x80
//   avif_10bit.avif     24 x 16 green, 10 bits per channel
//   avif_sequence.avif  24 x 16, two frames: red, then blue (avifenc adds an opaque alpha plane)
//   avif_oriented.avif  24 x 16 green with a red top-left 12 x 8 quadrant, stored with
//                       --irot 1 --imir 0 (turn a quarter anti-clockwise, then flip top to bottom)
//   two_frames.gif      20 x 10, two frames: red, then blue
inline QByteArray fixture(const char* name)
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") +
               QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

inline QByteArray encode(const QImage& image, const char* format, bool progressive = false)
{
    const EncodedImage encoded = encodeImage(image, format, progressive);
    EXPECT_TRUE(encoded.written) << format << ": " << encoded.error.toStdString();
    return encoded.bytes;
}

inline const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

inline QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// The header of an 8-bit RGBA image of the given size.
inline QByteArray pngHeaderChunk(quint32 width, quint32 height)
{
    return pngChunk("IHDR", bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\0\0\0", 5));
}

// A zlib stream of the bytes (qCompress puts the length in front of one).
inline QByteArray zlibOf(const QByteArray& bytes)
{
    return qCompress(bytes).mid(4);
}
