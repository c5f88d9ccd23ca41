/*
 * Checks the arithmetic and the pixels of an image's levels, where level 0 is the natural size and
 * each further level halves both sides, rounding up, until 1 x 1. The size tests cover which level
 * is chosen for a size on screen and for the small side. The pixel tests build on one another:
 * halved() is checked against values worked out by hand, then serves as the reference for
 * shrinkTo() and halvedInBands().
 */
#include "workspace/image_levels.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(ImageLevels, EveryLevelIsTheHalvingOfTheOneBelowDownToOnePixel)
{
    const QSize naturals[] = {{4000, 3000}, {1, 1}, {5, 3}, {65535, 1}, {1, 65535}, {65535, 65535}};
    for (const QSize natural : naturals) {
        SCOPED_TRACE(natural.width());
        EXPECT_EQ(levelSize(natural, 0), natural);
        int level = 0;
        while (levelSize(natural, level) != QSize(1, 1)) {
            const QSize here = levelSize(natural, level);
            EXPECT_EQ(levelSize(natural, level + 1),
                      QSize((here.width() + 1) / 2, (here.height() + 1) / 2));
            // The product must be made in 64 bits: 65535 x 65535 pixels take over 17 billion
            // bytes.
            EXPECT_EQ(levelBytes(natural, level), qint64(here.width()) * here.height() * 4);
            // Also ends the loop if the sizes stop shrinking. The longest side here, 65535,
            // becomes 32768 at level 1 and 1 at level 16.
            ASSERT_LT(++level, 17);
        }
        // The coarsest level is wanted for anything a pixel or less, and is the last one.
        EXPECT_EQ(wantedLevel(natural, {0.5, 0.5}), level);
        EXPECT_EQ(levelSize(natural, level + 1), QSize(1, 1));
    }
}

TEST(ImageLevels, WantsTheSmallestLevelThatCoversTheSizeOnScreen)
{
    constexpr double INF = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        QSize natural;
        QSizeF onScreen;
        // The chosen level must cover both axes. For 500 x 1000, level 2 is 1000 x 750 and too
        // low, so level 1 is wanted; for 300 x 200, level 3 is 500 x 375 while level 4 is only 250
        // wide. A thousandth of a pixel too much is forgiven, a whole pixel is not. Sizes that are
        // negative or not a number fall to the coarsest level, which is 2 for a 4 x 4 image.
        int expected;
    } cases[] = {
        {"exact half", {4000, 3000}, {2000, 1500}, 1},
        {"a rounding error above half", {4000, 3000}, {2000.001, 1500.001}, 1},
        {"a pixel above half", {4000, 3000}, {2001, 1500}, 0},
        {"the taller axis decides", {4000, 3000}, {500, 1000}, 1},
        {"between two levels", {4000, 3000}, {300, 200}, 3},
        {"odd sides round up", {5, 3}, {3, 2}, 1},
        {"beyond the natural size", {400, 300}, {INF, 1e300}, 0},
        {"not a number", {4, 4}, {std::nan(""), std::nan("")}, 2},
        {"negative", {4, 4}, {-4, -4}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wantedLevel(c.natural, c.onScreen), c.expected) << c.name;
}

// Each pixel is the rounded mean of its 2 x 2 block in every channel; an odd last column and row
// are averaged with themselves.
TEST(ImageLevels, TheSmallLevelIsTheFinestWithinTheSmallSide)
{
    const struct
    {
        QSize natural;
        // Rounding up can cost a level: 513 becomes 257, still over the limit of 256, and only
        // then 129, so it needs level 2.
        int expected;
    } cases[] = {
        {{4000, 3000}, 4}, {{6000, 4000}, 5}, {{256, 256}, 0}, {{257, 10}, 1},
        {{10, 513}, 2},    {{1, 1}, 0},       {{300, 150}, 1}, {{65535, 65535}, 8},
    };
    for (const auto& c : cases) {
        const int level = smallLevel(c.natural);
        EXPECT_EQ(level, c.expected) << c.natural.width() << " x " << c.natural.height();
        const QSize size = levelSize(c.natural, level);
        EXPECT_LE(std::max(size.width(), size.height()), SMALL_SIDE);
        // The level fits, and the next finer one must not; together these prove it is the finest
        // that does. Level 0 has no finer one to compare.
        if (level > 0) {
            const QSize finer = levelSize(c.natural, level - 1);
            EXPECT_GT(std::max(finer.width(), finer.height()), SMALL_SIDE);
        }
    }
}

TEST(ImageLevels, HalvingAveragesEachBlockExactly)
{
    QImage source(3, 3, QImage::Format_ARGB32_Premultiplied);
    // No colour exceeds its alpha, as premultiplied pixels require.
    const QRgb pixels[3][3] = {
        {qRgba(0, 0, 0, 0), qRgba(255, 255, 255, 255), qRgba(10, 20, 30, 40)},
        {qRgba(255, 255, 255, 255), qRgba(1, 2, 3, 4), qRgba(50, 60, 70, 80)},
        {qRgba(100, 0, 0, 200), qRgba(0, 100, 0, 100), qRgba(9, 9, 9, 9)},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixel(x, y, pixels[y][x]);

    const QImage half = halved(source);
    ASSERT_EQ(half.size(), QSize(2, 2));
    EXPECT_EQ(half.format(), source.format());
    // The sums over the block are 511, 512, 513 and 514. A quarter of the last is 128.5 and gives
    // 129, so halves round up.
    EXPECT_EQ(half.pixel(0, 0), qRgba(128, 128, 128, 129));
    // The third column has no partner, so only its two rows count: red is the mean of 10 and 50.
    EXPECT_EQ(half.pixel(1, 0), qRgba(30, 40, 50, 60));
    EXPECT_EQ(half.pixel(0, 1), qRgba(50, 50, 0, 150));
    EXPECT_EQ(half.pixel(1, 1), qRgba(9, 9, 9, 9));
}

TEST(ImageLevels, ShrinksByHalvingAndResamplesOnlyOffThePowerOfTwoSteps)
{
    QImage source(9, 5, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 28, y * 60, (x * y) % 256));

    // 9 x 5 halves to 5 x 3 and then to 3 x 2, so the size asked for next is exactly level 2 and
    // must match without resampling.
    const QImage twice = halved(halved(source));
    EXPECT_EQ(shrinkTo(source, {3, 2}), twice);
    EXPECT_EQ(shrinkTo(source, source.size()), source);
    // No level of 9 x 5 is 4 x 4, so only the size is checked here, not the pixels.
    const QImage offStep = shrinkTo(source, {4, 4});
    EXPECT_EQ(offStep.size(), QSize(4, 4));
    EXPECT_EQ(shrinkTo(source, {1, 1}).size(), QSize(1, 1));
}

} // namespace

namespace {

// Halving in bands of rows gives the very pixels of converting the whole image to 32 bits and
// halving it, for every pixel format and for sides that do not divide evenly.
TEST(ImageLevels, HalvingInBandsIsHalvingTheWholeImage)
{
    const QImage::Format formats[] = {QImage::Format_Mono,       QImage::Format_Indexed8,
                                      QImage::Format_Grayscale8, QImage::Format_RGBA64,
                                      QImage::Format_ARGB32,     QImage::Format_RGB32};
    // 37 x 23 is odd again after a halving (19 x 12), and the one-pixel sides must stay at 1 while
    // the other side goes on shrinking.
    const QSize sizes[] = {{37, 23}, {64, 64}, {1, 9}, {9, 1}};
    for (const QImage::Format format : formats) {
        for (const QSize size : sizes) {
            QImage source(size, QImage::Format_ARGB32);
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x)
                    source.setPixel(x, y,
                                    qRgba((x * 53) & 255, (y * 71) & 255, (x ^ y) * 9 & 255,
                                          255 - ((x + y) * 5 & 127)));
            }
            // The reference below starts from this image and not from the source, because a format
            // such as Mono has already lost colours that both ways must lack alike.
            const QImage converted = source.convertToFormat(format);
            // Zero steps checks the conversion to 32 bits alone.
            for (int steps = 0; steps <= 4; ++steps) {
                SCOPED_TRACE(testing::Message() << int(format) << " " << size.width() << "x"
                                                << size.height() << " steps " << steps);
                // The format has to be the one halvedInBands() picks, since QImage's comparison
                // takes images of different formats as unequal.
                QImage whole = converted.convertToFormat(converted.hasAlphaChannel()
                                                             ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
                for (int step = 0; step < steps; ++step)
                    whole = halved(whole);
                EXPECT_EQ(halvedInBands(converted, steps), whole);
            }
        }
    }
}

} // namespace
