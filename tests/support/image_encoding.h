// Qt's encoding of an image into the bytes of a file, for the tests and the benchmarks that make
// their own images. A plain function; the caller's thread.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>

struct EncodedImage
{
    QByteArray bytes;
    bool written = false;
    QString error; // the writer's reason when not written
};

// `quality` -1 keeps the format's own default.
inline EncodedImage encodeImage(const QImage& image, const char* format, bool progressive = false,
                                int quality = -1)
{
    EncodedImage encoded;
    QBuffer buffer(&encoded.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    encoded.written = writer.write(image);
    if (!encoded.written)
        encoded.error = writer.errorString();
    buffer.close();
    return encoded;
}
