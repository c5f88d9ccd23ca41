/*
 * Checks how grey copies of image levels are kept, reused and dropped under a byte budget. Each
 * test gives its own GreyLevels a budget measured in whole levels and draws through grey(), with
 * endPaint() separating one paint from the next. Reuse is read from QImage's cache key, which
 * stays equal only while the same pixels are handed back.
 */
#include "drawing/grey_levels.h"
#include "drawing/grey_pixels.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage level(QColor colour)
{
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

constexpr qint64 ONE = 100 * 50 * 4;

// The cache key of the grey copy of the whole level, 0 when only a part was made.
qint64 keptKey(GreyLevels& grey, const QImage& image)
{
    // Asks for 5 x 5 pixels only, so an answer of 100 x 50 shows that the whole level was made or
    // kept.
    const GreyPart part = grey.grey(image, QRect(10, 10, 5, 5));
    return part.image.size() == image.size() ? part.image.cacheKey() : 0;
}

TEST(GreyLevels, ALevelIsMadeGreyOnceAndKeptWhileItIsDrawn)
{
    GreyLevels grey(2 * ONE);
    const QImage red = level(Qt::red);
    const GreyPart first = grey.grey(red, red.rect());
    EXPECT_EQ(first.origin, QPoint(0, 0));
    EXPECT_EQ(first.image.pixel(10, 10), greyPixel(qRgb(255, 0, 0)));
    EXPECT_EQ(keptKey(grey, red), first.image.cacheKey()) << "made again";
    grey.endPaint();
    EXPECT_EQ(keptKey(grey, red), first.image.cacheKey()) << "dropped within the budget";
    EXPECT_EQ(grey.heldBytes(), ONE);
}

TEST(GreyLevels, PastTheBudgetWhatThePaintDidNotDrawGoesFirst)
{
    GreyLevels grey(2 * ONE);
    const QImage a = level(Qt::red), b = level(Qt::green), c = level(Qt::blue);
    const qint64 aKey = keptKey(grey, a);
    grey.endPaint();
    // A paint that draws b and c: a, drawn before, makes room for them.
    const qint64 bKey = keptKey(grey, b);
    ASSERT_NE(keptKey(grey, c), 0);
    grey.endPaint();
    EXPECT_EQ(grey.heldBytes(), 2 * ONE);
    EXPECT_EQ(keptKey(grey, b), bKey);
    // Comes last because this lookup itself draws a and may make it grey again.
    EXPECT_NE(keptKey(grey, a), aKey) << "kept past the budget";
}

TEST(GreyLevels, OfALevelThatDoesNotFitOnlyThePartDrawnIsMadeGrey)
{
    // 10,000 bytes, against the 20,000 of one level.
    GreyLevels grey(ONE / 2);
    const QImage white = level(Qt::white);
    const GreyPart part = grey.grey(white, QRect(20, 10, 30, 5));
    EXPECT_EQ(part.origin, QPoint(20, 10));
    EXPECT_EQ(part.image.size(), QSize(30, 5));
    EXPECT_EQ(part.image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(grey.heldBytes(), 0);
}

} // namespace
