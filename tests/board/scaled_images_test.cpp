#include "ui/board/scaled_images.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage source(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

// Bytes of one 100 x 50 scaled image.
constexpr qint64 ONE = 100 * 50 * 4;

TEST(ScaledImages, ScalesOnceAndKeepsWhatLeftTheScreenWhileItFits)
{
    ScaledImages scaled(3 * ONE);
    const QImage a = source(200, 100);
    const QImage b = source(400, 200);
    const qint64 first = scaled.scaled(DisplayHandle{1}, a, QSize(100, 50), 1).cacheKey();
    scaled.scaled(DisplayHandle{2}, b, QSize(100, 50), 1);
    scaled.endPaint();
    EXPECT_EQ(scaled.scaled(DisplayHandle{1}, a, QSize(100, 50), 1).size(), QSize(100, 50));
    EXPECT_EQ(scaled.scaled(DisplayHandle{1}, a, QSize(100, 50), 1).cacheKey(), first);

    // Panned out of view for a while and back: not scaled again.
    for (int paint = 0; paint < 5; ++paint) {
        scaled.scaled(DisplayHandle{2}, b, QSize(100, 50), 1);
        scaled.endPaint();
    }
    EXPECT_EQ(scaled.scaled(DisplayHandle{1}, a, QSize(100, 50), 1).cacheKey(), first);
    EXPECT_EQ(scaled.heldBytes(), 2 * ONE);

    // A new level of the image replaces the scaled copy made from the old one.
    const QImage sharper = source(400, 200);
    EXPECT_NE(scaled.scaled(DisplayHandle{1}, sharper, QSize(100, 50), 1).cacheKey(), first);
    EXPECT_EQ(scaled.heldBytes(), 2 * ONE);
}

TEST(ScaledImages, OverBudgetDropsTheLeastRecentlyDrawnButNeverWhatTheLastPaintDrew)
{
    ScaledImages scaled(2 * ONE);
    const QImage image = source(200, 100);
    const auto draw = [&](quint64 handle) {
        return scaled.scaled(DisplayHandle{handle}, image, QSize(100, 50), 1).cacheKey();
    };
    const qint64 first = draw(1);
    scaled.endPaint();
    const qint64 second = draw(2);
    scaled.endPaint();
    draw(3);
    scaled.endPaint();
    // 1 was drawn longest ago and went; 2 stayed.
    EXPECT_EQ(scaled.heldBytes(), 2 * ONE);
    EXPECT_EQ(draw(2), second);
    EXPECT_NE(draw(1), first);
    scaled.endPaint();

    // One paint that alone needs more than the budget keeps all it drew.
    for (quint64 handle = 10; handle < 14; ++handle)
        draw(handle);
    scaled.endPaint();
    EXPECT_EQ(scaled.heldBytes(), 4 * ONE);
}

} // namespace
