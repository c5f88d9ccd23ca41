#include "model/app_error.h"
#include "test_image_bytes.h"
#include "workspace/decoded_image.h"
#include "workspace/png_chunks.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// What a hostile file may raise the process's peak memory by: a 1 x 1 image needs next to nothing,
// the files below ask for gigabytes.
constexpr qint64 PEAK_GROWTH_LIMIT_MB = 100;

// One opaque red pixel as PNG pixel data: the filter byte, then RGBA.
QByteArray redPixelData()
{
    return pngChunk("IDAT", zlibOf(QByteArray("\0\xff\0\0\xff", 5)));
}

// A 1 x 1 red PNG with `middle` between its header and its pixels.
QByteArray redPixelPng(const QByteArray& middle)
{
    return PNG_SIGNATURE + pngHeaderChunk(1, 1) + middle + redPixelData() + pngChunk("IEND", {});
}

// Chunks of text that libpng inflates to 7 MB each, under its own limit for one chunk.
QByteArray inflatingTextChunks(int count)
{
    const QByteArray zeros = zlibOf(QByteArray(7 << 20, '\0'));
    QByteArray chunks;
    for (int i = 0; i < count; ++i) {
        chunks += pngChunk("zTXt", QByteArray("Comment\0\0", 9) + zeros);
        chunks += pngChunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + zeros);
    }
    return chunks;
}

#ifdef Q_OS_LINUX
qint64 statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// How far `work` raises the process's peak resident memory, in MB: the peak is set back to what is
// resident now before it runs, so what earlier tests used does not hide it.
template <typename Work> qint64 peakGrowthMb(Work work)
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 &&
                clearRefs.flush());
    clearRefs.close();
    const qint64 before = statusKb("VmHWM:");
    EXPECT_GT(before, 0);
    work();
    return (statusKb("VmHWM:") - before) / 1024;
}
#endif

struct HostileCase
{
    const char* name;
    QByteArray bytes;
    bool decodes;
};

TEST(HostilePng, ChunksThatAskForGigabytesCostNoMoreThanThePixels)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "peak memory is read from /proc";
#else
    const QByteArray huge = bigEndian(0x7ffffff0);
    const std::vector<HostileCase> cases = {
        // 57 bytes: the file ends 16 bytes into a text chunk that states 2 GB.
        {"tEXt stating 2 GB",
         PNG_SIGNATURE + pngHeaderChunk(1, 1) + huge + "tEXt" + QByteArray("Comment\0abcdefgh", 16),
         false},
        {"suggested palette stating 2 GB before the pixels",
         redPixelPng(huge + "sPLT" + QByteArray("palette\0", 8)), false},
        {"text chunks inflating to 448 MB", redPixelPng(inflatingTextChunks(32)), true},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QSize> size;
        EXPECT_LT(peakGrowthMb([&] { size = imageHeaderSize(c.bytes); }), PEAK_GROWTH_LIMIT_MB);
        EXPECT_EQ(*size, c.decodes ? QSize(1, 1) : QSize());

        std::optional<DecodedImage> decoded;
        std::optional<QString> failure;
        EXPECT_LT(peakGrowthMb([&] {
                      try {
                          decoded = decodeImage(c.bytes, {300, 150});
                      } catch (const AppError& error) {
                          failure = error.message();
                      }
                  }),
                  PEAK_GROWTH_LIMIT_MB);
        if (c.decodes) {
            ASSERT_TRUE(decoded.has_value()) << failure->toStdString();
            EXPECT_EQ(decoded->image.size(), QSize(1, 1));
            EXPECT_EQ(decoded->image.pixelColor(0, 0), QColor(Qt::red));
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->startsWith("The file could not be read as an image ("))
                << failure->toStdString();
        }
    }
#endif
}

TEST(HostilePng, WhatThePixelsNeedStaysAsItWas)
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    image.setPixelColor(0, 0, Qt::blue);
    image.setColorSpace(QColorSpace::DisplayP3);
    image.setText(QStringLiteral("Description"), QStringLiteral("a note"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
    ASSERT_TRUE(png.contains("tEXt") && png.contains("iCCP"));

    const QByteArray bounded = boundedPng(png);
    EXPECT_FALSE(bounded.contains("tEXt"));
    EXPECT_TRUE(bounded.contains("iCCP"));
    const DecodedImage decoded = decodeImage(png, {300, 150});
    EXPECT_EQ(decoded.image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(decoded.image.convertToFormat(QImage::Format_ARGB32),
              QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32));

    // The end chunk may lose its CRC: Qt's reader forgives that, so the file still opens.
    EXPECT_EQ(decodeImage(png.chopped(4), {300, 150}).image.size(), QSize(6, 4));

    // A file without text or false lengths, or no PNG at all, is handed on as it came.
    const QByteArray plain = boundedPng(bounded);
    EXPECT_EQ(plain.constData(), bounded.constData());
    const QByteArray notPng("GIF89a");
    EXPECT_EQ(boundedPng(notPng).constData(), notPng.constData());
}

} // namespace
