#include "model/app_error.h"
#include "support/image_bombs.h"
#include "test_image_bytes.h"
#include "workspace/decode_budget.h"
#include "workspace/decoded_image.h"

#include <QImage>

#include <gtest/gtest.h>
#include <optional>

namespace {

// The budget's limit for one test, the program's default again after it.
struct Limit
{
    explicit Limit(qint64 bytes) { DecodeBudget::instance().setLimit(bytes); }
    ~Limit() { DecodeBudget::instance().setLimit(DecodeBudget::DEFAULT_LIMIT); }
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;
};

// Every bomb decoded as a thumbnail's image is (at most 256 pixels a side) under a limit of 384
// MB: those whose bytes cannot hold their pixels, or whose decode would take more than the limit,
// are refused before any pixel is allocated; the others are drawn, reduced a band at a time
// where Qt would convert the whole image to 32 bits first. What the decodes hold stays within
// the limit, and covers at least the decoder's own image.
TEST(ImageBombs, EachIsRefusedWithItsReasonOrDrawnSmallWithinTheBudget)
{
    constexpr qint64 LIMIT = qint64(384) << 20;
    const Limit limit(LIMIT);
    const struct
    {
        const char* name;
        // Part of the message; none where the image is drawn.
        const char* refusal;
        QSize drawn;
        // What the decoder's own image takes at least.
        qint64 held;
    } cases[] = {
        {"jpeg-baseline", "693 bytes cannot hold 16384 x 16384 pixels", {}, 0},
        {"jpeg-progressive", "440 bytes cannot hold 16384 x 16384 pixels", {}, 0},
        {"png-1bit", nullptr, {256, 256}, qint64(16384) * 16384 / 8},
        {"png-8bit", nullptr, {256, 256}, qint64(8192) * 8192},
        {"png-16bit", nullptr, {256, 256}, qint64(4096) * 4096 * 8},
        {"png-palette", nullptr, {256, 128}, qint64(16384) * 8192 / 8},
        {"png-32bit", nullptr, {256, 128}, qint64(8192) * 4096 * 4},
        {"gif", "could not be read as an image", {}, 0},
        {"bmp", "118 bytes cannot hold 16384 x 16384 pixels", {}, 0},
        {"bmp-rle", "64 bytes cannot hold 16384 x 16384 pixels", {}, 0},
        {"ico", "MB to decode, more than the 384 MB set aside", {}, 0},
        {"webp", "16383 x 16383 pixels need", {}, 0},
        {"avif", "16384 x 16384 pixels need", {}, 0},
        {"svg", nullptr, {256, 256}, 256 * 256 * 4},
    };
    const QList<bombs::Bomb> all = bombs::everyBomb(fixture("avif_alpha.avif"));
    ASSERT_EQ(all.size(), std::size(cases));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(all[i].name, c.name);
        DecodeBudget::instance().resetPeak();
        std::optional<QString> refused;
        QSize drawn;
        try {
            drawn = decodeImage(all[i].bytes, {300, 150}, 256).image.size();
        } catch (const AppError& error) {
            refused = error.message();
        }
        EXPECT_EQ(DecodeBudget::instance().reserved(), 0);
        EXPECT_LE(DecodeBudget::instance().peak(), LIMIT);
        if (c.refusal) {
            ASSERT_TRUE(refused);
            EXPECT_TRUE(
                refused->startsWith(QStringLiteral("The file could not be read as an image")))
                << refused->toStdString();
            EXPECT_TRUE(refused->contains(QLatin1String(c.refusal))) << refused->toStdString();
        } else {
            EXPECT_FALSE(refused) << refused.value_or(QString()).toStdString();
            EXPECT_EQ(drawn, c.drawn);
            EXPECT_GE(DecodeBudget::instance().peak(), c.held);
        }
    }
}

// A PNG of fewer bits a pixel reduced a band at a time gives the image Qt's own scaling gives
// from the whole image, within rounding.
TEST(ImageBombs, ABandedReductionLooksLikeTheWholeImageScaled)
{
    QImage image(300, 200, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(x * 200 / 299 + y / 4);
    }
    const QByteArray png = encode(image, "png");
    const QImage reduced = decodeImage(png, {300, 150}, 60).image;
    ASSERT_EQ(reduced.size(), QSize(60, 40));
    const QImage expected = image.convertToFormat(QImage::Format_RGB32)
                                .scaled(60, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < 40; y += 7) {
        for (int x = 0; x < 60; x += 7)
            EXPECT_NEAR(qGray(reduced.pixel(x, y)), qGray(expected.pixel(x, y)), 6)
                << x << "," << y;
    }
}

} // namespace
