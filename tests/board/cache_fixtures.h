// What the image cache's tests share: images made by the tests, a display handle that lives as
// long as a test, a paint of the board, and waiting for the cache. Test thread.
#pragma once

#include "model/blob_store.h"
#include "ui/board/image_cache.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <cstdint>
#include <gtest/gtest.h>

inline constexpr int WAIT_MS = 20000;

inline QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // WebP is lossless at 100.
    writer.setQuality(qstrcmp(format, "webp") == 0 ? 100 : 90);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// A gradient under per-pixel noise, so that every level differs from its neighbours.
inline QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 0x9e3779b9;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int n = int(state & 63) - 32;
            line[x] = qRgb(qBound(0, x * 255 / width + n, 255),
                           qBound(0, y * 255 / height - n, 255), qBound(0, 128 + n, 255));
        }
    }
    return image;
}

// 4000 x 3000, made once per test program: 48 MB of pixels at full size.
inline const QByteArray& largeJpeg()
{
    static const QByteArray bytes = encode(noise(4000, 3000), "jpeg");
    return bytes;
}

// The same bytes in memory of their own: another image to the cache, which shares the pixels of
// records over the very same bytes.
inline QByteArray ownCopy(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

// A display handle for a copy of the bytes of its own, released when the test ends: each handle is
// an image of its own, since handles over the very same bytes share their pixels.
struct Handle
{
    explicit Handle(const QByteArray& bytes, const QString& type = QString())
        : handle(BlobStore::instance().create({ownCopy(bytes), type}))
    {}
    ~Handle() { BlobStore::instance().release(handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator DisplayHandle() const { return handle; }

    DisplayHandle handle;
};

// The lookups of one paint of the board, while it lives.
struct Painting
{
    explicit Painting(ImageCache& painted) : cache(painted) { cache.beginPaint(); }
    ~Painting() { cache.endPaint(); }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;

    ImageCache& cache;
};

// Looks the handle up until its wanted level is ready or it failed.
inline ImageCache::Lookup settle(ImageCache& cache, DisplayHandle handle, QSizeF onScreen)
{
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const ImageCache::Lookup found = cache.image(handle, onScreen);
            return found.final || found.failed;
        },
        WAIT_MS));
    return cache.image(handle, onScreen);
}

inline void waitIdle(const ImageCache& cache)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingJobs() == 0; }, WAIT_MS));
}
