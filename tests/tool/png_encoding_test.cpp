/*
 * Compares encodePng() with Qt's own PNG writer by decoding both results and matching pixels, and
 * with itself under different thread counts by matching bytes. Both tests draw their input with a
 * generator that starts from a fixed seed, so a failure repeats with the same picture. The second
 * test changes the global thread pool, which the whole process shares, and puts it back.
 */
#include "tool/png_encoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Premultiplied pixels with smooth stretches, noise and sharp edges, so that every filter wins
// some rows; alpha from fully clear to opaque where `translucent`.
QImage picture(int width, int height, bool translucent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The unsigned product wraps, and its top 4 bits give noise from 0 to 15, so noise *
            // 16 below stays within 240.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            const int alpha = translucent ? (x * 7 + y * 3) % 256 : 255;
            const QRgb colour = (x / 37 + y / 23) % 3 == 0
                                    ? qRgba(x % 256, (y * 2) % 256, 255 - x % 256, alpha)
                                    : qRgba((x + noise) % 256, noise * 16, (x ^ y) % 256, alpha);
            line[x] = qPremultiply(colour);
        }
    }
    return image;
}

// The picture as Qt's own PNG writer stores it, read back.
QImage throughQt(const QImage& image, bool opaque)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // RGB32 has no alpha, so the writer stores a PNG without an alpha channel, as encodePng() must
    // when told the image is opaque.
    EXPECT_TRUE(writer.write(opaque ? image.convertToFormat(QImage::Format_RGB32) : image));
    return QImage::fromData(bytes, "PNG");
}

} // namespace

// One row, a few, and pictures of many bands with a short last one, wide and tall.
TEST(PngEncoding, StoresThePixelsQtsOwnWriterStores)
{
    const struct
    {
        int width;
        int height;
    } sizes[] = {{1, 1}, {7, 3}, {2000, 301}, {150, 2003}};
    for (const auto& size : sizes) {
        for (const bool opaque : {true, false}) {
            const QImage image = picture(size.width, size.height, !opaque);
            const QByteArray png = encodePng(image, opaque);
            const QImage read = QImage::fromData(png, "PNG");
            const QImage expected = throughQt(image, opaque);
            ASSERT_FALSE(read.isNull()) << size.width << " x " << size.height;
            EXPECT_EQ(read.hasAlphaChannel(), !opaque);
            // QImage's comparison needs equal formats, which the two decodes need not share. It
            // ignores the resolution, so that is checked apart.
            EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32),
                      expected.convertToFormat(QImage::Format_ARGB32))
                << size.width << " x " << size.height << (opaque ? " opaque" : " translucent");
            EXPECT_EQ(read.dotsPerMeterX(), image.dotsPerMeterX());
            EXPECT_EQ(read.dotsPerMeterY(), image.dotsPerMeterY());
        }
    }
}

TEST(PngEncoding, GivesTheSameBytesWithAnyNumberOfWorkers)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int workers = pool.maxThreadCount();
    const QImage image = picture(900, 700, true);
    pool.setMaxThreadCount(1);
    const QByteArray alone = encodePng(image, false);
    pool.setMaxThreadCount(7);
    const QByteArray together = encodePng(image, false);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would run with 7 threads.
    pool.setMaxThreadCount(workers);
    // Two empty results would also be equal, so the comparison proves nothing without this.
    ASSERT_FALSE(alone.isEmpty());
    EXPECT_EQ(alone, together);
}
