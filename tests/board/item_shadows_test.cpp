#include "drawing/item_shadows.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The shadow of a box at (40, 40) drawn on transparent pixels, lying along x when `transposed`.
QImage shadowOf(ItemShadows& shadows, int across, int along, bool transposed)
{
    const QSize size = transposed ? QSize(along + 80, across + 80) : QSize(across + 80, along + 80);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF box = transposed ? QRectF(40, 40, along, across) : QRectF(40, 40, across, along);
    shadows.draw(painter, box);
    painter.end();
    return transposed ? image.transformed(QTransform(0, 1, 1, 0, 0, 0)) : image;
}

// A thin box one pixel longer than those whose shadow is made for their size casts the same
// shadow as the longest of those, with one more line of its middle: its ends come from a short
// shadow and its middle line is stretched.
TEST(ItemShadows, ALongThinShadowIsTheShortOneWithItsMiddleStretched)
{
    ItemShadows shadows;
    shadows.setColour(QColor(0, 0, 0, 140));
    constexpr int longest = ItemShadows::WHOLE_LIMIT;
    for (const bool transposed : {false, true}) {
        for (const int across : {0, 1, 7, 39}) {
            const QImage whole = shadowOf(shadows, across, longest, transposed);
            const QImage thin = shadowOf(shadows, across, longest + 1, transposed);
            const int middle = whole.height() / 2;
            for (int y = 0; y < thin.height(); ++y) {
                const int from = y <= middle ? y : y - 1;
                for (int x = 0; x < thin.width(); ++x) {
                    ASSERT_EQ(thin.pixel(x, y), whole.pixel(x, from))
                        << across << (transposed ? " wide" : " tall") << " at " << x << ", " << y;
                }
            }
        }
    }
}

// Whichever way a shadow is made (for its size, from a short one stretched, from pieces), none of
// it lies under the box, so an image's transparent parts show the board; it still shows below.
TEST(ItemShadows, NoShadowLiesUnderTheBoxItself)
{
    ItemShadows shadows;
    shadows.setColour(QColor(0, 0, 0, 140));
    const QList<QSize> boxes = {{1, 1},    {30, 20},  {160, 160}, {300, 20},
                                {20, 300}, {161, 39}, {400, 300}, {1000, 41}};
    for (const QSize& size : boxes) {
        QImage image(size + QSize(80, 80), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shadows.draw(painter, QRectF(QPointF(40, 40), size));
        painter.end();
        int under = 0;
        for (int y = 40; y < 40 + size.height(); ++y) {
            for (int x = 40; x < 40 + size.width(); ++x)
                under += qAlpha(image.pixel(x, y)) != 0;
        }
        EXPECT_EQ(under, 0) << size.width() << " x " << size.height();
        EXPECT_GT(qAlpha(image.pixel(40 + size.width() / 2, 40 + size.height() + 1)), 0)
            << size.width() << " x " << size.height();
    }
}

} // namespace
