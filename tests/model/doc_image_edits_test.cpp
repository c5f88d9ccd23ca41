/*
 * Checks the edits a document makes to its selected images: turning, mirroring, opacity, grey, and
 * resetting the crop, the size or the whole image. A test puts items in with setItems, which adds
 * no undo step, selects some of them, runs edits and then compares the items and the undo count.
 * Most results are compared bit for bit, because edits that cancel out must give back the very
 * same numbers. For crops, a small model of how a pixel reaches the board is applied before and
 * after the edit, and the two points must agree.
 */
#include "model/doc.h"
#include "model/item_box.h"

#include <QTransform>

#include <bit>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Edit = std::function<void(Doc&)>;

// Every field bit for bit, so that -0 and 0 or a rounding in the last place count as different.
void expectSameBits(const Item& is, const Item& was, const std::string& what)
{
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    EXPECT_EQ(is, was) << what;
    for (const auto& [a, b] : {std::pair{is.x, was.x},
                               {is.y, was.y},
                               {is.w, was.w},
                               {is.h, was.h},
                               {is.rotation, was.rotation}})
        EXPECT_EQ(bits(a), bits(b)) << what << ": " << a << " vs " << b;
}

Item plain(const QString& id, double x, double y, double w, double h)
{
    // Fields not given here keep their defaults; the tests rely on such an item being upright,
    // unmirrored and fully opaque.
    return Item{id, u"img"_s, x, y, w, h};
}

Item turned(Item item, double rotation)
{
    item.rotation = rotation;
    return item;
}

// An image of 400 by 300 pixels; `cut` shows the part from (0.1, 0.5) of 0.5 by 0.25 of it at
// half a world unit per pixel (100 by 37.5), faded, in grey, mirrored and turned.
Item cut(double rotation, bool flipX, bool flipY)
{
    Item item = plain(u"cut"_s, 10, 20, 100, 37.5);
    item.cropX = 0.1;
    item.cropY = 0.5;
    item.cropW = 0.5;
    item.cropH = 0.25;
    item.rotation = rotation;
    item.flipX = flipX;
    item.flipY = flipY;
    item.opacity = 0.4;
    item.grey = true;
    return item;
}

constexpr double NATURAL_W = 400;
constexpr double NATURAL_H = 300;

// Where the pixel (u, v) of the image as stored shows on the board, as the board draws it: the
// crop's source rectangle fills the box, mirrored within it, and the box turns about its centre.
QPointF boardPointOf(const Item& item, double u, double v)
{
    // For the cut image at 100 by 37.5, pixel (100, 180) lies (100 - 40) / 200 * 100 = 30 across
    // and (180 - 150) / 75 * 37.5 = 15 down the box.
    double fx = (u - item.cropX * NATURAL_W) / (item.cropW * NATURAL_W) * item.w;
    double fy = (v - item.cropY * NATURAL_H) / (item.cropH * NATURAL_H) * item.h;
    // Mirroring comes before the turn and stays within the box: 30 across becomes 100 - 30 = 70.
    if (item.flipX)
        fx = item.w - fx;
    if (item.flipY)
        fy = item.h - fy;
    return itemFrame(item).map(QPointF(fx, fy));
}

QPointF centreOf(const Item& item)
{
    return {item.x + item.w / 2, item.y + item.h / 2};
}

struct ImageEdits : testing::Test
{
    Doc doc{u"Board"_s};
    // The items name this asset by its id, and the original size is worked out from its pixels: a
    // crop of 0.5 by 0.25 is 200 by 75 of them.
    ImageEdits() { doc.addAsset(Asset(u"img"_s, {}, {}, NATURAL_W, NATURAL_H)); }
};

TEST_F(ImageEdits, ASelectionTurnsAsAWholeAboutTheCentreOfItsTurnedBoxes)
{
    // a spans 0..100 by 0..50; b, turned a quarter, covers 210..230 by 90..130; c is not selected.
    // The selection's bounds are 0..230 by 0..130, centred on (115, 65).
    doc.setItems({plain(u"a"_s, 0, 0, 100, 50), turned(plain(u"b"_s, 200, 100, 40, 20), 90),
                  plain(u"c"_s, 500, 500, 10, 10)});
    doc.select({u"a"_s, u"b"_s});
    doc.turnSelected(90);
    // The centre of a, (50, 25), lies (-65, -40) from the selection's centre. A quarter turn with
    // y pointing down makes (x, y) into (-y, x), here (40, -65), so the new centre is (155, 0) and
    // the unturned box starts at (105, -25). For b, (105, 45) becomes (-45, 105), which gives the
    // centre (70, 170) and the start (50, 160).
    expectSameBits(doc.items()[0], turned(plain(u"a"_s, 105, -25, 100, 50), 90), "a");
    expectSameBits(doc.items()[1], turned(plain(u"b"_s, 50, 160, 40, 20), 180), "b");
    expectSameBits(doc.items()[2], plain(u"c"_s, 500, 500, 10, 10), "c stays");
    // Two items moved, but the turn is one step to undo.
    EXPECT_EQ(doc.undoCount(), 1);

    doc.turnSelected(180);
    EXPECT_EQ(doc.items()[1].rotation, 0) << "180 + 180 comes round to 0";
    doc.turnSelected(-90);
    EXPECT_EQ(doc.items()[0].rotation, 180);
    // Rotations stay from 0 up to but not including 360: 0 - 90 is stored as 270.
    EXPECT_EQ(doc.items()[1].rotation, 270);
    EXPECT_EQ(doc.undoCount(), 3);
}

TEST_F(ImageEdits, TurningBackOrAllTheWayRoundGivesTheExactItemsBack)
{
    // These positions and sizes are exact in binary, so halving and adding them need not round
    // even with one item a million units away. The 30 given to cut is replaced by 270, which
    // leaves every box at a multiple of a quarter turn.
    const ItemList start = {plain(u"a"_s, 10.25, -3, 33.5, 17), turned(cut(30, true, false), 270),
                            plain(u"b"_s, 1e6, 2.5, 640, 427.5)};
    // Each round adds up to 0 or to a full 360 degrees either way.
    const std::pair<const char*, std::vector<double>> rounds[] = {
        {"90 then -90", {90, -90}},   {"-90 then 90", {-90, 90}},
        {"4 x 90", {90, 90, 90, 90}}, {"4 x -90", {-90, -90, -90, -90}},
        {"180 twice", {180, 180}},    {"90, 180, 90", {90, 180, 90}},
    };
    for (const auto& [name, turns] : rounds) {
        // Starting afresh keeps a difference in one round from showing up in the next.
        doc.setItems(start);
        doc.selectAll();
        for (const double degrees : turns)
            doc.turnSelected(degrees);
        for (qsizetype i = 0; i < start.size(); ++i)
            expectSameBits(doc.items()[i], start[i],
                           std::string(name) + " item " + std::to_string(i));
    }
}

// One image turns about its own centre and stays where it is, whatever fractions its box has.
TEST_F(ImageEdits, OneImageTurnsInPlace)
{
    // Going to the centre and back would change such numbers: -3e-7 plus half of 7e5 is kept only
    // to about 6e-11, so subtracting that half again gives another value. The position of a single
    // image must therefore not be recomputed that way.
    const Item awkward[] = {plain(u"a"_s, 0.1, 0.7, 333.3333, 0.3),
                            turned(plain(u"b"_s, -1234.567, 89.01, 409.6, 273.0666), 270),
                            plain(u"c"_s, 1e9 + 0.5, -3e-7, 1e-3, 7e5)};
    for (const Item& start : awkward) {
        doc.setItems({start});
        doc.selectAll();
        // The turns add up to 360, so the rotation ends where it began.
        for (const double degrees : {90.0, 180.0, -90.0, 90.0, 90.0}) {
            doc.turnSelected(degrees);
            // QPointF compares with a small tolerance; the strict check is the bitwise one after
            // the last turn.
            EXPECT_EQ(QPointF(doc.items()[0].x, doc.items()[0].y), QPointF(start.x, start.y))
                << start.id.toStdString();
        }
        expectSameBits(doc.items()[0], start, start.id.toStdString() + " all the way round");
    }
}

TEST_F(ImageEdits, MirrorFlipsAsSeenAboutEachItemsOwnCentre)
{
    const Item leaning = turned(plain(u"a"_s, 10, 20, 30, 40), 30);
    doc.setItems({leaning});
    doc.selectAll();
    doc.mirrorSelected(Mirror::Horizontally);
    // Seen in a mirror, a lean of 30 degrees goes the other way: 360 - 30 = 330. The picture
    // inside the box is flipped as well.
    Item expected = turned(leaning, 330);
    expected.flipX = true;
    expectSameBits(doc.items()[0], expected, "horizontally");
    // The turned box's corners swap left and right about its centre.
    const auto before = itemCorners(leaning);
    const auto after = itemCorners(doc.items()[0]);
    const double cx = leaning.x + leaning.w / 2;
    // Corners 0 and 1 are neighbours along the box's top edge and trade places. The centre is at x
    // = 25, so a corner at x lands on 50 - x at the same height.
    EXPECT_NEAR(after[1].x(), 2 * cx - before[0].x(), 1e-9);
    EXPECT_NEAR(after[1].y(), before[0].y(), 1e-9);

    doc.mirrorSelected(Mirror::Vertically);
    expected.flipY = true;
    // The second mirroring turns 330 back into 360 - 330 = 30, while both flips stay set.
    expected.rotation = 30;
    expectSameBits(doc.items()[0], expected, "then vertically");
    doc.mirrorSelected(Mirror::Vertically);
    doc.mirrorSelected(Mirror::Horizontally);
    expectSameBits(doc.items()[0], leaning, "twice each");
    EXPECT_EQ(doc.undoCount(), 4);

    doc.setItems({plain(u"u"_s, 0, 0, 5, 5)});
    doc.selectAll();
    doc.mirrorSelected(Mirror::Horizontally);
    // Subtracting 0 from 360 would give 360, and negating it would give -0. Only the bits tell -0
    // from 0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(doc.items()[0].rotation), 0u) << "0, not 360 or -0";
}

TEST_F(ImageEdits, OpacityIsHeldToItsRangeAndStepsInWholePercents)
{
    doc.setItems({plain(u"a"_s, 0, 0, 5, 5), plain(u"b"_s, 9, 0, 5, 5)});
    doc.select({u"a"_s});
    // The cases run in order on one document, each from the opacity the one before left. The last
    // number is the running undo count, which stands still when an edit changes nothing: the same
    // value again, a step beyond a limit, or NaN, which is ignored.
    const struct
    {
        Edit edit;
        double opacity;
        qsizetype steps;
    } cases[] = {
        {[](Doc& d) { d.setOpacity(0.3); }, 0.3, 1},
        {[](Doc& d) { d.stepOpacity(10); }, 0.4, 2},
        {[](Doc& d) { d.stepOpacity(-10); }, 0.3, 3},
        {[](Doc& d) { d.setOpacity(0.3); }, 0.3, 3},
        {[](Doc& d) { d.setOpacity(0.05); }, 0.1, 4},
        {[](Doc& d) { d.stepOpacity(-10); }, 0.1, 4},
        {[](Doc& d) { d.setOpacity(std::nan("")); }, 0.1, 4},
        {[](Doc& d) { d.setOpacity(7); }, 1, 5},
        {[](Doc& d) { d.stepOpacity(10); }, 1, 5},
    };
    for (const auto& c : cases) {
        c.edit(doc);
        // Exact equality is meant: 0.4 - 0.1 in doubles is not 0.3, but 40 - 10 = 30 percent
        // divided by 100 is.
        EXPECT_EQ(doc.items()[0].opacity, c.opacity);
        EXPECT_EQ(doc.undoCount(), c.steps) << "at opacity " << c.opacity;
        EXPECT_EQ(doc.items()[1].opacity, 1) << "not selected";
    }
    // Nine steps down and up again land on the numbers a digit gives, without drift.
    for (int i = 9; i >= 1; --i) {
        // The table left the opacity at 1, so the first step gives 0.9 and the last one 0.1, the
        // lower limit.
        doc.stepOpacity(-10);
        EXPECT_EQ(doc.items()[0].opacity, i / 10.0);
    }
    for (int i = 2; i <= 10; ++i) {
        doc.stepOpacity(10);
        EXPECT_EQ(doc.items()[0].opacity, i / 10.0);
    }
    // An opacity a file stored between the steps steps from its nearest whole percent.
    Item faded = plain(u"f"_s, 0, 0, 5, 5);
    faded.opacity = 0.333;
    doc.setItems({faded});
    doc.selectAll();
    doc.stepOpacity(10);
    // 33.3 percent counts as 33, and 33 + 10 gives 0.43, not 0.433.
    EXPECT_EQ(doc.items()[0].opacity, 0.43);
}

TEST_F(ImageEdits, GreyOnAMixedSelectionGreysAllOfIt)
{
    Item grey = plain(u"g"_s, 0, 0, 5, 5);
    grey.grey = true;
    doc.setItems({grey, plain(u"c"_s, 9, 0, 5, 5), plain(u"other"_s, 20, 0, 5, 5)});
    doc.select({u"g"_s, u"c"_s});
    EXPECT_FALSE(doc.selectedAllGrey());
    doc.setGrey(true);
    EXPECT_TRUE(doc.items()[0].grey && doc.items()[1].grey);
    EXPECT_FALSE(doc.items()[2].grey);
    EXPECT_TRUE(doc.selectedAllGrey());
    doc.setGrey(true);
    EXPECT_EQ(doc.undoCount(), 1) << "all grey already";
    doc.setGrey(false);
    EXPECT_FALSE(doc.items()[0].grey || doc.items()[1].grey);
    EXPECT_EQ(doc.undoCount(), 2);
    doc.select({});
    // An empty selection does not count as all grey, although no item in it is in colour.
    EXPECT_FALSE(doc.selectedAllGrey());
}

// Resetting the crop keeps every pixel that was shown where it was on the board, whatever the
// box's turn and mirroring.
TEST_F(ImageEdits, ResetCropKeepsTheShownPartInPlaceAtTheSameScale)
{
    // Growing the box moves the centre it turns about, so the new position depends on the turn and
    // on both flips. 30 degrees covers a turn that is not a quarter.
    for (const double rotation : {0.0, 90.0, 30.0})
        for (const bool flipX : {false, true})
            for (const bool flipY : {false, true}) {
                const Item before = cut(rotation, flipX, flipY);
                doc.setItems({before});
                doc.selectAll();
                doc.resetCrop();
                const Item& after = doc.items()[0];
                const std::string what = "rotation " + std::to_string(rotation) +
                                         (flipX ? " flipX" : "") + (flipY ? " flipY" : "");
                EXPECT_EQ(QRectF(after.cropX, after.cropY, after.cropW, after.cropH),
                          QRectF(0, 0, 1, 1))
                    << what;
                // The crop showed half the width and a quarter of the height: 100 / 0.5 = 200 and
                // 37.5 / 0.25 = 150.
                EXPECT_EQ(after.w, 200) << what;
                EXPECT_EQ(after.h, 150) << what;
                EXPECT_EQ(after.rotation, rotation) << what;
                EXPECT_EQ(after.opacity, before.opacity) << what;
                // The first two pixels are opposite corners of the crop, (0.1 * 400, 0.5 * 300)
                // and (240, 225); the third lies inside it.
                for (const QPointF pixel :
                     {QPointF(40, 150), QPointF(240, 225), QPointF(100, 180)}) {
                    const QPointF was = boardPointOf(before, pixel.x(), pixel.y());
                    const QPointF is = boardPointOf(after, pixel.x(), pixel.y());
                    EXPECT_NEAR(is.x(), was.x(), 1e-9) << what;
                    EXPECT_NEAR(is.y(), was.y(), 1e-9) << what;
                }
            }
    // Upright and unmirrored, the box just grows by what the crop left out: 40 pixels on the left
    // and 150 above, at half a unit each.
    doc.setItems({cut(0, false, false)});
    doc.selectAll();
    doc.resetCrop();
    // 10 - 40 / 2 = -10 and 20 - 150 / 2 = -55.
    EXPECT_EQ(QPointF(doc.items()[0].x, doc.items()[0].y), QPointF(-10, -55));
    const qsizetype steps = doc.undoCount();
    doc.resetCrop();
    EXPECT_EQ(doc.undoCount(), steps) << "nothing left to reset";
}

TEST_F(ImageEdits, ResetImageAndOriginalSizeOnACroppedImage)
{
    const Item before = cut(90, true, false);
    doc.setItems({before});
    doc.selectAll();
    doc.resetSize();
    // The shown part, 200 by 75 pixels, at one unit per pixel about the same centre; the rest of
    // how it shows stays.
    Item sized = before;
    sized.w = 200;
    sized.h = 75;
    // The centre is (60, 38.75), so the box starts at (-40, 1.25).
    sized.x = centreOf(before).x() - 100;
    sized.y = centreOf(before).y() - 37.5;
    expectSameBits(doc.items()[0], sized, "original size");

    // No new selection is made: the item comes back under the same id and is still selected for
    // the reset.
    doc.setItems({before});
    doc.resetImage();
    const Item& reset = doc.items()[0];
    Item uncut = before;
    uncut.rotation = 0;
    uncut.flipX = false;
    uncut.cropX = 0;
    uncut.cropY = 0;
    uncut.cropW = 1;
    uncut.cropH = 1;
    uncut.opacity = 1;
    uncut.grey = false;
    // The scale of half a unit per pixel is kept, unlike with the original size: 400 by 300 pixels
    // give 200 by 150.
    uncut.w = 200;
    uncut.h = 150;
    // The whole image where resetting the crop puts it, then upright about its centre.
    Doc uncropped(u"uncropped"_s);
    uncropped.setItems({before});
    uncropped.selectAll();
    uncropped.resetCrop();
    // The position is that of the box before its turn, so setting it upright about its centre
    // leaves these numbers alone.
    uncut.x = uncropped.items()[0].x;
    uncut.y = uncropped.items()[0].y;
    expectSameBits(reset, uncut, "reset image");
    const qsizetype steps = doc.undoCount();
    doc.resetImage();
    EXPECT_EQ(doc.undoCount(), steps) << "nothing left to reset";
}

TEST_F(ImageEdits, EachIsOneStepAndNothingOnAnEmptySelection)
{
    // Each edit has to change the cut image, or the checks for one undo step would fail. That
    // image is already grey, for example, so the grey edit takes the grey away.
    const std::pair<const char*, Edit> edits[] = {
        {"turn 90", [](Doc& d) { d.turnSelected(90); }},
        {"turn -90", [](Doc& d) { d.turnSelected(-90); }},
        {"turn 180", [](Doc& d) { d.turnSelected(180); }},
        {"mirror horizontally", [](Doc& d) { d.mirrorSelected(Mirror::Horizontally); }},
        {"mirror vertically", [](Doc& d) { d.mirrorSelected(Mirror::Vertically); }},
        {"opacity", [](Doc& d) { d.setOpacity(0.7); }},
        {"more opaque", [](Doc& d) { d.stepOpacity(10); }},
        {"less opaque", [](Doc& d) { d.stepOpacity(-10); }},
        {"grey", [](Doc& d) { d.setGrey(false); }},
        {"reset crop", [](Doc& d) { d.resetCrop(); }},
        {"reset image", [](Doc& d) { d.resetImage(); }},
        {"original size", [](Doc& d) { d.resetSize(); }},
    };
    for (const auto& [name, edit] : edits) {
        for (const bool selected : {false, true}) {
            // A new board for each run starts clean, with nothing to undo.
            Doc board(u"Board"_s);
            board.addAsset(Asset(u"img"_s, {}, {}, NATURAL_W, NATURAL_H));
            board.setItems({cut(90, false, true), plain(u"other"_s, 0, 0, 5, 5)});
            if (selected)
                board.select({u"cut"_s});
            const ItemList before = board.items();
            edit(board);
            EXPECT_EQ(board.undoCount(), selected ? 1 : 0) << name;
            EXPECT_EQ(board.dirty(), selected) << name;
            EXPECT_EQ(board.items()[1], before[1]) << name << ": not selected";
            if (!selected) {
                EXPECT_EQ(board.items(), before) << name;
                // Without a selection no step was made, so there is nothing to undo below.
                continue;
            }
            EXPECT_NE(board.items()[0], before[0]) << name;
            board.undo();
            EXPECT_EQ(board.items(), before) << name << ": undone";
        }
    }
}

} // namespace
