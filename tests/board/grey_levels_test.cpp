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

TEST(GreyLevels, ALevelIsMadeGreyOnceAndKeptWhileItIsDrawn)
{
    GreyLevels grey(2 * ONE);
    const QImage red = level(Qt::red);
    const QImage first = grey.grey(red);
    EXPECT_EQ(first.pixel(10, 10), greyPixel(qRgb(255, 0, 0)));
    EXPECT_EQ(grey.grey(red).cacheKey(), first.cacheKey()) << "made again";
    grey.endPaint();
    EXPECT_EQ(grey.grey(red).cacheKey(), first.cacheKey()) << "dropped while within the budget";
    EXPECT_EQ(grey.heldBytes(), ONE);
}

TEST(GreyLevels, PastTheBudgetWhatThePaintDidNotDrawGoesFirst)
{
    GreyLevels grey(2 * ONE);
    const QImage a = level(Qt::red), b = level(Qt::green), c = level(Qt::blue);
    const qint64 aKey = grey.grey(a).cacheKey();
    grey.endPaint();
    // A paint that draws b and c: a, drawn before, makes room for them.
    const qint64 bKey = grey.grey(b).cacheKey();
    grey.grey(c);
    grey.endPaint();
    EXPECT_EQ(grey.heldBytes(), 2 * ONE);
    EXPECT_EQ(grey.grey(b).cacheKey(), bKey);
    EXPECT_NE(grey.grey(a).cacheKey(), aKey) << "kept past the budget";
    // A paint that draws more than the budget holds gets every level in grey all the same.
    const QImage d = level(Qt::white);
    EXPECT_EQ(grey.grey(d).pixel(0, 0), qRgb(255, 255, 255));
    grey.endPaint();
    EXPECT_LE(grey.heldBytes(), 2 * ONE);
}

} // namespace
