/*
 * Checks resizing, turning and cropping of items at an angle, mostly by comparing points on the
 * board before and after. Corners come from itemCorners() and image pixels from boardOf(), so a
 * test can state what must stay put whatever the rotation. The turn tests first check the bare
 * angle arithmetic of ItemTurn, then run it against a Doc: construct at the press, update() as the
 * pointer moves, and end with finish() or cancel(). The angles are clockwise in degrees, since y
 * grows downwards.
 */
#include "model/doc.h"
#include "model/item_box.h"
#include "model/item_crop.h"
#include "model/item_edits.h"
#include "model/item_resize.h"
#include "model/item_turn.h"

#include <QTransform>

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double EPS = 1e-9;

// The points compared have been through the sine and cosine of a turn, so they match to within
// 1e-6 on each axis, not bit for bit.
void expectNear(QPointF actual, QPointF expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
}

// The box is given as it lies before the turn, which goes about its centre: (100, 50) for the
// default sides at the origin. The ids are fixed, so two calls with the same numbers give equal
// items.
Item turned(double rotation, double x = 0, double y = 0, double w = 200, double h = 100)
{
    Item item{"i", "a", x, y, w, h};
    item.rotation = rotation;
    return item;
}

TEST(TurnedResize, TheOppositeCornerStaysOnTheBoardAndTheSidesFollowTheFrame)
{
    const struct
    {
        double rotation;
        Corner corner;
        // The order starts at the item's own top-left corner and goes clockwise: 0 NW, 1 NE, 2 SE,
        // 3 SW.
        int opposite; // in itemCorners() order
        QPointF alongFrame;
        bool keepAspect;
        // With the aspect kept, the side that asks for the larger scale decides: NW by (50, 50)
        // wants 150/200 = 0.75 across but 50/100 = 0.5 down, so 0.75 gives 150 x 75. Shrinking far
        // past nothing stops at 16 x 8, still two to one.
        QSizeF size;
    } cases[] = {
        {90, Corner::SE, 0, {100, 50}, true, {300, 150}},
        {90, Corner::NW, 2, {50, 50}, true, {150, 75}},
        {30, Corner::NE, 3, {40, -10}, false, {240, 110}},
        {200, Corner::SW, 1, {-20, 30}, false, {220, 130}},
        {315, Corner::SE, 0, {-500, -500}, true, {16, 8}},
    };
    for (const auto& c : cases) {
        const Item item = turned(c.rotation, 40, -30);
        // The pointer's travel on the board for that travel along the item's own sides.
        const QTransform frame = itemFrame(item);
        // Subtracting the mapped origin drops the frame's offset and leaves a pure direction: at
        // 90 degrees, (100, 50) along the sides is (-50, 100) on the board.
        const QPointF travel = frame.map(c.alongFrame) - frame.map(QPointF(0, 0));
        const Item resized = resizeRect(item, c.corner, travel.x(), travel.y(), c.keepAspect);
        EXPECT_NEAR(resized.w, c.size.width(), EPS) << c.rotation;
        EXPECT_NEAR(resized.h, c.size.height(), EPS) << c.rotation;
        EXPECT_EQ(resized.rotation, c.rotation);
        expectNear(itemCorners(resized)[std::size_t(c.opposite)],
                   itemCorners(item)[std::size_t(c.opposite)], "opposite corner");
    }
}

TEST(TurnedResize, AnUprightItemStaysOnTheOldRule)
{
    const Item item{"i", "a", 0, 0, 200, 100};
    // The bottom-right corner stays at (200, 100), so the top moves by 25 although the pointer
    // went down 50.
    EXPECT_EQ(resizeRect(item, Corner::NW, 50, 50, true), (Item{"i", "a", 50, 25, 150, 75}));
}

TEST(ItemTurn, FollowsThePointersAngleAboutTheCentreAndSnaps)
{
    EXPECT_EQ(normalisedRotation(360), 0);
    EXPECT_EQ(normalisedRotation(-90), 270);
    EXPECT_EQ(normalisedRotation(-1e-14), 0) << "rounds up to 360 itself";
    // Doubles just below 360 lie about 5.7e-14 apart, so -1e-14 + 360 rounds to 360, which is
    // outside the range and has to become 0.
    EXPECT_EQ(normalisedRotation(725), 5);

    const Item item = turned(10, 0, 0, 200, 100); // centre (100, 50)
    const ItemTurn turn(item, QPointF(300, 50));  // pressed due east of the centre
    EXPECT_NEAR(turn.rotationAt(QPointF(100, 250), false), 100, EPS) << "a quarter clockwise";
    EXPECT_NEAR(turn.rotationAt(QPointF(100, -150), false), 280, EPS) << "a quarter back";
    // This point is 1 unit from the centre while the press was 200 away: only the direction
    // counts, not the distance.
    EXPECT_NEAR(turn.rotationAt(QPointF(100 + std::cos(0.6), 50 + std::sin(0.6)), false),
                10 + 0.6 * 180 / M_PI, 1e-6);
    // The snap applies to the item's resulting rotation, not to the angle swept since the press.
    EXPECT_EQ(turn.rotationAt(QPointF(100 + std::cos(0.6), 50 + std::sin(0.6)), true), 45)
        << "10 + 34.4 degrees snaps to 45";
    const auto swept = [](double degrees) {
        const double radians = degrees * M_PI / 180;
        return QPointF(100 + 200 * std::cos(radians), 50 + 200 * std::sin(radians));
    };
    EXPECT_EQ(turn.rotationAt(swept(-5), true), 0) << "10 - 5 degrees snaps to 0";
    EXPECT_EQ(turn.rotationAt(swept(-12), true), 0) << "358 degrees snaps round to 0";
    EXPECT_NEAR(turn.rotationAt(swept(-12), false), 358, 1e-6);
    EXPECT_EQ(turn.rotationAt(QPointF(100, 50), false), 10) << "the centre gives no direction";
}

TEST(ItemTurn, ShowsAsItGoesThenIsOneStepOrNone)
{
    Doc doc("Board");
    doc.setItems({turned(0), Item{"other", "a", 500, 0, 10, 10}});
    ItemTurn turn(doc.items()[0], QPointF(300, 50));
    turn.update(doc, QPointF(100, 250), false);
    EXPECT_EQ(doc.items()[0].rotation, 90);
    EXPECT_EQ(doc.undoCount(), 0) << "no step while it goes";
    EXPECT_FALSE(doc.dirty());
    turn.update(doc, QPointF(-100, 50), false);
    // Something else changes during the turn and stays so.
    ItemList moved = doc.items();
    moved[1].x = 600;
    doc.setItems(moved);
    turn.finish(doc);
    EXPECT_EQ(doc.items()[0].rotation, 180);
    EXPECT_EQ(doc.undoCount(), 1);
    EXPECT_TRUE(doc.dirty());
    // The step holds the list as it is at the finish with the rotation put back, not the list from
    // the press. That is why the undo below restores 0 degrees yet leaves the other item at 600.
    EXPECT_EQ(doc.undoSnapshot(0)[0].rotation, 0);
    doc.undo();
    EXPECT_EQ(doc.items()[0].rotation, 0);
    EXPECT_EQ(doc.items()[1].x, 600);

    ItemTurn cancelled(doc.items()[0], QPointF(300, 50));
    cancelled.update(doc, QPointF(100, 250), true);
    cancelled.cancel(doc);
    EXPECT_EQ(doc.items()[0], turned(0));
    EXPECT_EQ(doc.undoCount(), 0);
    // The undo above left one redo step; a cancelled turn must not discard it as a new edit would.
    EXPECT_EQ(doc.redoCount(), 1) << "the redo stack is untouched";

    ItemTurn back(doc.items()[0], QPointF(300, 50));
    back.update(doc, QPointF(100, 250), false);
    back.update(doc, QPointF(300, 50), false);
    back.finish(doc);
    EXPECT_EQ(doc.undoCount(), 0) << "a turn that ends where it began is no step";
}

// Where an image pixel (u, v) lies on the board, by the way an item is drawn: the crop's source
// rectangle, mirrored within the frame, fills the frame, which is turned onto the board.
QPointF boardOf(const Item& item, QSizeF natural, double u, double v)
{
    // For the crop in the next test, pixel column 200 of 400 is (0.5 - 0.25) / 0.5 = 0.5 of the
    // frame, so 50 units in. Pixels outside the crop give values below 0 or above 1 and can still
    // be compared.
    double fx = (u / natural.width() - item.cropX) / item.cropW;
    double fy = (v / natural.height() - item.cropY) / item.cropH;
    if (item.flipX)
        fx = 1 - fx;
    if (item.flipY)
        fy = 1 - fy;
    return itemFrame(item).map(QPointF(fx * item.w, fy * item.h));
}

TEST(CropEdges, TheImageStaysWhereItWasWhileTheFrameMovesOverIt)
{
    const QSizeF natural(400, 300);
    Item cropped = turned(0, 10, 20, 100, 75); // half the image's size on the board
    cropped.cropX = 0.25;
    cropped.cropY = 0.2;
    cropped.cropW = 0.5;
    cropped.cropH = 0.5;
    const struct
    {
        double rotation;
        bool flipX, flipY;
        CropEdges edges;
        QPointF delta;
    } cases[] = {
        {0, false, false, {.left = true}, {20, 0}},
        {0, false, false, {.right = true, .bottom = true}, {30, -10}},
        {90, true, false, {.left = true}, {-15, 0}},
        {33, true, true, {.top = true, .right = true}, {-20, 12}},
        {270, false, true, {.bottom = true}, {0, 40}},
    };
    for (const auto& c : cases) {
        Item item = cropped;
        item.rotation = c.rotation;
        item.flipX = c.flipX;
        item.flipY = c.flipY;
        const Item moved = movedCropEdges(item, natural, c.edges, c.delta);
        EXPECT_EQ(moved.rotation, item.rotation);
        // Three pixels that are not on one line fix the whole mapping, so if they stay, the entire
        // image does.
        for (const QPointF pixel : {QPointF(0, 0), QPointF(400, 300), QPointF(123, 45)})
            expectNear(boardOf(moved, natural, pixel.x(), pixel.y()),
                       boardOf(item, natural, pixel.x(), pixel.y()), "image pixel");
        // The frame's unmoved edges stay: the corner between two of them stays on the board.
        const int still = c.edges.left || c.edges.top ? 2 : 0;
        // Index 2 or 0 is the wrong corner when left moves with bottom or right with top, since
        // one of its edges moves too; the 33 degree case is skipped for that reason.
        if (!(c.edges.left && c.edges.bottom) && !(c.edges.right && c.edges.top))
            expectNear(itemCorners(moved)[std::size_t(still)],
                       itemCorners(item)[std::size_t(still)], "unmoved corner");
    }

    // Upright, unmirrored: the left edge 20 units in cuts 40 of the image's 400 pixels.
    const Item left = movedCropEdges(cropped, natural, {.left = true}, {20, 0});
    EXPECT_NEAR(left.cropX, 0.35, EPS);
    EXPECT_NEAR(left.cropW, 0.4, EPS);
    EXPECT_NEAR(left.x, 30, EPS);
    EXPECT_NEAR(left.w, 80, EPS);
    EXPECT_EQ(left.y, 20);
    // Mirrored left to right, the frame's left edge is on the image's right.
    Item mirrored = cropped;
    mirrored.flipX = true;
    const Item right = movedCropEdges(mirrored, natural, {.left = true}, {20, 0});
    // The crop now loses its far end, which goes from 0.75 to 0.65, while its start stays.
    EXPECT_NEAR(right.cropX, 0.25, EPS);
    EXPECT_NEAR(right.cropW, 0.4, EPS);
}

TEST(CropEdges, StayWithinTheImageAndKeepAFewUnits)
{
    const QSizeF natural(400, 300);
    Item item = turned(0, 0, 0, 400, 300);
    item.cropX = 0.25;
    item.cropW = 0.5;
    item.w = 200;
    item.x = 100;
    const Item out = movedCropEdges(item, natural, {.left = true, .top = true}, {-1000, -1000});
    // One unit is one pixel here, so the left edge can go out by 0.25 * 400 = 100 units; the top
    // is at the image's edge already.
    EXPECT_EQ(out.cropX, 0);
    EXPECT_EQ(out.cropY, 0);
    EXPECT_NEAR(out.x, 0, EPS) << "the frame reaches the image's edge, no further";
    EXPECT_NEAR(out.w, 300, EPS);
    const Item in = movedCropEdges(item, natural, {.right = true}, {-1000, 0});
    EXPECT_NEAR(in.w, MIN_ITEM_SIZE, EPS);
    EXPECT_NEAR(in.cropW, MIN_ITEM_SIZE / 400, EPS);
    EXPECT_NEAR(in.x, 100, EPS);
    const Item whole = movedCropEdges(item, natural, {.right = true}, {1000, 0});
    EXPECT_NEAR(whole.cropX + whole.cropW, 1, EPS);
    // The check above would accept a sum a hair over 1, which lies outside the image, so the limit
    // is also tested exactly.
    EXPECT_LE(whole.cropX + whole.cropW, 1);
    EXPECT_EQ(movedCropEdges(item, QSizeF(0, 300), {.left = true}, {10, 0}), item)
        << "an image of no size has nothing to crop against";
}

} // namespace
