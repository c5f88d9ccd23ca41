// A turned item's box on the board: its bounds, its corners and the points it covers.
#include "model/item_box.h"

#include <gtest/gtest.h>

namespace {

Item itemAt(double x, double y, double w, double h, double rotation)
{
    Item item;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.rotation = rotation;
    return item;
}

// Quarter turns swap the sides about the centre exactly, so whole numbers stay whole; any other
// turn covers the bounds of its corners.
TEST(ItemBox, ATurnedItemCoversTheBoundsOfItsTurnedCorners)
{
    const struct
    {
        double rotation;
        QRectF box;
        QPointF firstCorner; // where the item's own top-left corner lands
    } cases[] = {
        {0, QRectF(10, 20, 40, 20), QPointF(10, 20)},
        {90, QRectF(20, 10, 20, 40), QPointF(40, 10)},
        {180, QRectF(10, 20, 40, 20), QPointF(50, 40)},
        {270, QRectF(20, 10, 20, 40), QPointF(20, 50)},
    };
    for (const auto& c : cases) {
        const Item item = itemAt(10, 20, 40, 20, c.rotation);
        EXPECT_EQ(itemBox(item), c.box) << c.rotation;
        EXPECT_EQ(itemCorners(item)[0], c.firstCorner) << c.rotation;
    }
    const Item eighth = itemAt(0, 0, 10, 10, 45);
    const QRectF box = itemBox(eighth);
    EXPECT_NEAR(box.width(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(box.center().x(), 5, 1e-9);
    EXPECT_NEAR(box.center().y(), 5, 1e-9);
}

TEST(ItemBox, TheEmptyCornerOfATurnedItemsBoundsIsNotOnIt)
{
    const Item item = itemAt(0, 0, 10, 10, 45);
    EXPECT_TRUE(itemContains(item, QPointF(5, 5)));
    EXPECT_TRUE(itemContains(item, QPointF(5, -2)));
    // Within the bounds (which start about 2.07 above and left of the box) but off the diamond.
    EXPECT_FALSE(itemContains(item, QPointF(-1.5, -1.5)));
    EXPECT_FALSE(itemContains(item, QPointF(11.5, 11.5)));
    // The frame maps back: a board point of the item's own top-left corner is its origin.
    const QPointF origin = toItemFrame(item, itemCorners(item)[0]);
    EXPECT_NEAR(origin.x(), 0, 1e-9);
    EXPECT_NEAR(origin.y(), 0, 1e-9);
}

} // namespace
