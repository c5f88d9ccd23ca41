#include "board/pressed_board.h"
#include "board/test_images.h"
#include "drawing/grey_pixels.h"
#include "drawing/palette.h"
#include "model/item_box.h"
#include "ui/board/board_view.h"
#include "workspace/commands.h"

#include <QKeyEvent>
#include <QTest>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Where a point is after turning it about a centre, clockwise on the board.
QPointF turnedAbout(QPointF point, QPointF centre, double degrees)
{
    const double radians = degrees * M_PI / 180;
    const QPointF from = point - centre;
    return centre + QPointF(from.x() * std::cos(radians) - from.y() * std::sin(radians),
                            from.x() * std::sin(radians) + from.y() * std::cos(radians));
}

struct Gestures : Board
{
    Gestures() { doc->setView({0, 0, 1}); }

    bool key(int key)
    {
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        return view.takeKey(event);
    }

    void doubleClick(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        QMouseEvent event(QEvent::MouseButtonDblClick, at, view.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        mouse(QEvent::MouseButtonRelease, at);
    }

    // An image of 200 x 100 pixels shown at one unit a pixel.
    Asset photo()
    {
        const Asset asset = makeAsset({gradientPng(200, 100), "image/png"}, 200, 100);
        doc->addAsset(asset);
        return asset;
    }
};

// The turn handle beside the north-east corner of "a" at (200, 200), 200 x 100: centre (300, 250).
constexpr QPointF TURN_PRESS(410, 190);
constexpr QPointF CENTRE(300, 250);

TEST_F(Gestures, TheTurnHandleTurnsAboutTheCentreInOneStep)
{
    setItems({box("a", 200, 200, 200, 100)}, {"a"});
    drag(TURN_PRESS, {TURN_PRESS + QPointF(1, 1)});
    EXPECT_EQ(doc->items()[0].rotation, 0) << "less than the drag threshold";

    drag(TURN_PRESS, {turnedAbout(TURN_PRESS, CENTRE, 40), turnedAbout(TURN_PRESS, CENTRE, 90)});
    EXPECT_NEAR(doc->items()[0].rotation, 90, 1e-9);
    Item upright = box("a", 200, 200, 200, 100);
    Item expected = upright;
    expected.rotation = doc->items()[0].rotation;
    EXPECT_EQ(doc->items()[0], expected) << "only the rotation changes: the centre stays";
    EXPECT_EQ(doc->undoCount(), 1);
    EXPECT_EQ(doc->selection(), Selection({"a"}));

    // With Shift the angle snaps to 15 degrees: 90 + 37 is 127, which snaps to 120.
    const QPointF handle = turnedAbout(TURN_PRESS, CENTRE, doc->items()[0].rotation);
    drag(handle, {turnedAbout(handle, CENTRE, 37)}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(doc->items()[0].rotation, 120);
    EXPECT_EQ(doc->undoCount(), 2);
    doc->undo();
    doc->undo();
    EXPECT_EQ(doc->items()[0], upright);

    // Other buttons there act on what lies below the handle, as they did before it was there.
    contextAt(TURN_PRESS);
    ASSERT_TRUE(view.menu());
    EXPECT_EQ(view.menu()->entries()[0].label, "Select all") << "the background's menu";
    EXPECT_EQ(doc->items()[0], upright);
}

TEST_F(Gestures, EscapeOrALostPointerLeavesTheTurnAsItWas)
{
    const Item upright = box("a", 200, 200, 200, 100);
    setItems({upright}, {"a"});
    const std::function<void()> ends[] = {
        [&] { EXPECT_TRUE(key(Qt::Key_Escape)); },
        // A move without the button: the release went elsewhere.
        [&] {
            QMouseEvent event(QEvent::MouseMove, QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &event);
        },
        [&] {
            QEvent event(QEvent::WindowDeactivate);
            QApplication::sendEvent(&view, &event);
        },
    };
    for (const auto& end : ends) {
        mouse(QEvent::MouseButtonPress, TURN_PRESS);
        mouse(QEvent::MouseMove, turnedAbout(TURN_PRESS, CENTRE, 60));
        EXPECT_NEAR(doc->items()[0].rotation, 60, 1e-9) << "the turn shows as it goes";
        end();
        EXPECT_FALSE(view.drag());
        EXPECT_EQ(doc->items()[0], upright);
        mouse(QEvent::MouseMove, turnedAbout(TURN_PRESS, CENTRE, 80));
        mouse(QEvent::MouseButtonRelease, turnedAbout(TURN_PRESS, CENTRE, 80));
        EXPECT_EQ(doc->items()[0], upright);
        EXPECT_EQ(doc->undoCount(), 0);
        EXPECT_FALSE(doc->dirty());
    }
    EXPECT_FALSE(key(Qt::Key_Escape)) << "with no turn under way Escape is the command's";
}

TEST_F(Gestures, ATurnedItemIsPressedMovedAndResizedInItsOwnFrame)
{
    Item turned = box("a", 200, 200, 200, 100);
    turned.rotation = 30;
    setItems({box("below", 150, 150, 60, 60), turned}, {"a"});
    // Inside the turned item's bounds but outside its shape: the item below.
    const QRectF bounds = itemBox(turned);
    const QPointF emptyCorner = bounds.topLeft() + QPointF(8, 8);
    ASSERT_FALSE(itemContains(turned, emptyCorner));
    drag(emptyCorner, {});
    EXPECT_EQ(doc->selection(), Selection({"below"}));

    doc->select({"a"});
    drag(CENTRE, {CENTRE + QPointF(10, -20)});
    EXPECT_EQ(doc->items()[1].x, 210);
    EXPECT_EQ(doc->items()[1].y, 180);

    // The south-east handle where the turned corner is: dragged along the item's own diagonal,
    // the item grows and its north-west corner stays on the board.
    const Item before = doc->items()[1];
    const QPointF se = itemCorners(before)[2];
    const QPointF nw = itemCorners(before)[0];
    const QPointF outward = itemFrame(before).map(QPointF(before.w + 100, before.h + 50)) - se;
    drag(se, {se + outward});
    const Item resized = doc->items()[1];
    EXPECT_NEAR(resized.w, 300, 1e-6);
    EXPECT_NEAR(resized.h, 150, 1e-6);
    EXPECT_NEAR(itemCorners(resized)[0].x(), nw.x(), 1e-6);
    EXPECT_NEAR(itemCorners(resized)[0].y(), nw.y(), 1e-6);
    EXPECT_EQ(doc->undoCount(), 2);

    // Zoom to image fits the turned shape's bounds, every corner on the board.
    view.run(Command::ZoomToSelection);
    const View fitted = doc->view();
    for (const QPointF& corner : itemCorners(resized)) {
        const QPointF onScreen = corner * fitted.zoom + QPointF(fitted.x, fitted.y);
        EXPECT_TRUE(QRectF(view.rect()).adjusted(39, 39, -39, -39).contains(onScreen))
            << onScreen.x() << ", " << onScreen.y();
    }
}

TEST_F(Gestures, TheHandlesOfATurnedItemAreDrawnOnItsCorners)
{
    Item turned = box("a", 300, 200, 200, 100);
    turned.rotation = 30;
    setItems({turned}, {"a"});
    const QImage shown = grab();
    const QColor board = Palette::instance().color(PaletteRole::Board);
    for (const QPointF& corner : itemCorners(turned))
        EXPECT_EQ(shown.pixelColor(corner.toPoint()), QColor(Qt::white)) << corner.x();
    // The corners of its bounds have none.
    const QRectF bounds = itemBox(turned);
    for (const QPointF& corner : {bounds.topLeft(), bounds.bottomRight()})
        EXPECT_NE(shown.pixelColor(corner.toPoint()), QColor(Qt::white)) << corner.x();
    EXPECT_EQ(shown.pixelColor(bounds.topLeft().toPoint()), board);
}

TEST_F(Gestures, CropModeMovesTheFrameOverTheImageAndEnterKeepsIt)
{
    const Asset image = photo();
    const Item whole{"p", image.id(), 100, 100, 200, 100};
    setItems({whole}, {"p"});
    view.startCrop();
    ASSERT_TRUE(view.crop());

    drag({100, 150}, {{130, 150}, {150, 150}});
    Item cut = whole;
    cut.x = 150;
    cut.w = 150;
    cut.cropX = 0.25;
    cut.cropW = 0.75;
    EXPECT_EQ(view.crop()->shown, cut);
    EXPECT_EQ(doc->items()[0], whole) << "nothing changes before the crop is kept";
    EXPECT_TRUE(key(Qt::Key_Delete)) << "other keys are taken and do nothing";
    EXPECT_EQ(doc->items().size(), 1);

    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_FALSE(view.crop());
    EXPECT_EQ(doc->items()[0], cut);
    EXPECT_EQ(doc->undoCount(), 1);
    doc->undo();
    EXPECT_EQ(doc->items()[0], whole);

    // Escape leaves the item as it was, without a step.
    view.startCrop();
    drag({300, 100}, {{250, 130}});
    EXPECT_NE(view.crop()->shown, whole);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(view.crop());
    EXPECT_EQ(doc->items()[0], whole);
    EXPECT_EQ(doc->undoCount(), 0);
    EXPECT_EQ(doc->selection(), Selection({"p"})) << "Escape only left crop mode";

    // A drag whose release went elsewhere ends at the first move without the button.
    view.startCrop();
    mouse(QEvent::MouseButtonPress, {100, 150});
    mouse(QEvent::MouseMove, {120, 150});
    const Item dragged = view.crop()->shown;
    EXPECT_NE(dragged, whole);
    mouse(QEvent::MouseMove, {140, 150}, Qt::NoButton);
    mouse(QEvent::MouseMove, {160, 150}, Qt::NoButton);
    EXPECT_EQ(view.crop()->shown, dragged);
}

TEST_F(Gestures, CropModeShowsTheWholeImageWithItsOutsideDimmed)
{
    const QColor red(255, 0, 0);
    const Asset solid = makeAsset({solidPng(red, QSize(20, 10)), "image/png"}, 200, 100);
    doc->addAsset(solid);
    Item turned{"p", solid.id(), 100, 100, 200, 100};
    turned.rotation = 90; // on the board from (150, 50) to (250, 250)
    setItems({turned}, {"p"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return grab().pixelColor(200, 150) == red; }, 5000));
    view.startCrop();
    // The frame's own right edge, at the bottom on the board, 100 units in.
    drag({200, 250}, {{200, 150}});
    ASSERT_TRUE(view.crop());
    const QImage shown = grab();
    const QColor dim = Palette::instance().color(PaletteRole::Overlay);
    const auto dimmed = [&](int channel) { return int(std::lround(channel * (1 - dim.alphaF()))); };
    EXPECT_EQ(shown.pixelColor(200, 100), red) << "inside the frame";
    const QColor outside = shown.pixelColor(200, 200);
    EXPECT_NEAR(outside.red(), dimmed(255), 2) << "the image beyond the frame, dimmed";
    EXPECT_NEAR(outside.green(), 0, 2);
    EXPECT_EQ(shown.pixelColor(120, 200), Palette::instance().color(PaletteRole::Board))
        << "beyond the turned image: the board";
    key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grab().pixelColor(200, 200) == red; }, 5000));

    // A grey image shows in grey beyond its frame too.
    turned.grey = true;
    setItems({turned}, {"p"});
    const QColor redInGrey = greyColour(red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grab().pixelColor(200, 200) == redInGrey; }, 5000));
    view.startCrop();
    drag({200, 250}, {{200, 150}});
    ASSERT_TRUE(view.crop());
    const QColor greyOutside = grab().pixelColor(200, 200);
    EXPECT_NEAR(greyOutside.red(), dimmed(redInGrey.red()), 2);
    EXPECT_NEAR(greyOutside.green(), dimmed(redInGrey.green()), 2) << "not the image's red";
}

TEST_F(Gestures, CropModeOnATurnedMirroredImageAndAClickOutsideKeepsIt)
{
    const Asset image = photo();
    Item turned{"p", image.id(), 100, 100, 200, 100};
    turned.rotation = 90;
    turned.flipX = true;
    setItems({turned}, {"p"});
    // A double-click on the image starts crop mode.
    doubleClick({200, 150});
    ASSERT_TRUE(view.crop());

    // The frame's own left edge is at the top on the board; mirrored, it is the image's right.
    drag({200, 50}, {{200, 100}});
    const Item shown = view.crop()->shown;
    EXPECT_NEAR(shown.cropX, 0, 1e-12);
    EXPECT_NEAR(shown.cropW, 0.75, 1e-12);
    EXPECT_NEAR(shown.x, 125, 1e-9);
    EXPECT_NEAR(shown.y, 125, 1e-9);
    EXPECT_NEAR(shown.w, 150, 1e-9);
    EXPECT_EQ(shown.h, 100);

    // A press outside the whole image keeps the crop and does nothing else.
    drag({600, 500}, {{650, 520}});
    EXPECT_FALSE(view.crop());
    EXPECT_EQ(doc->items()[0], shown);
    EXPECT_EQ(doc->undoCount(), 1);
    EXPECT_EQ(doc->selection(), Selection({"p"}));
    EXPECT_EQ(doc->view(), (View{0, 0, 1})) << "the press did not pan";
}

TEST_F(Gestures, CropModeStartsOnlyOnOneImageAndEndsWhenItChanges)
{
    const Asset image = photo();
    setItems({Item{"p", image.id(), 100, 100, 200, 100}, Item{"q", image.id(), 400, 100, 200, 100},
              box("missing", 100, 300)},
             {"p", "q"});
    view.startCrop();
    EXPECT_FALSE(view.crop()) << "two selected";
    doc->select({"missing"});
    view.startCrop();
    EXPECT_FALSE(view.crop()) << "an image of unknown size";
    doubleClick({150, 325});
    EXPECT_FALSE(view.crop());
    // A shown part so thin that the whole image would reach beyond the finite numbers.
    Item sliver{"sliver", image.id(), 100, 400, 100, 50};
    sliver.cropW = 1e-308;
    setItems({sliver}, {"sliver"});
    view.startCrop();
    EXPECT_FALSE(view.crop());

    setItems({Item{"p", image.id(), 100, 100, 200, 100}, Item{"q", image.id(), 400, 100, 200, 100}},
             {"q"});
    view.startCrop();
    ASSERT_TRUE(view.crop());
    EXPECT_EQ(view.crop()->original.id, "q");
    contextAt({500, 150});
    EXPECT_FALSE(view.menu()) << "no menu in crop mode";
    ItemList moved = doc->items();
    moved[1].x = 420;
    doc->setItems(moved);
    EXPECT_FALSE(view.crop()) << "the image changed under its crop";
}

} // namespace
