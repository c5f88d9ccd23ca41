// PNG files built chunk by chunk for the decoding tests, so that each shows one trait of a file.
// Plain functions; the test thread.
#pragma once

#include <QByteArray>
#include <QtEndian>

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
