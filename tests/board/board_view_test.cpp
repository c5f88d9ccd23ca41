/*
 * Drives the board with mouse, wheel, context menu and help events and checks what they do to the
 * document: items, stacking order, selection, view and undo steps. Later tests also check the
 * workspace's notice, viewport and pointer, and a fake set of window modes. Events are given in
 * screen pixels and items in board units, so expected values depend on the view's offset and zoom.
 * Steps within a test build on each other, since selection, stacking and an open menu carry over
 * to the next press.
 */
#include "board/pressed_board.h"
#include "board/test_images.h"
#include "drawing/palette.h"
#include "support/fake_window_modes.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST_F(Board, MoveNeedsThreeScreenPixelsAndRoundsEveryPosition)
{
    // At zoom 2 one screen pixel is half a board unit, so an odd drag distance ends on a half and
    // shows how positions are rounded.
    doc->setView({0, 0, 2});
    setItems({box("a", 10, 0), box("b", -10, 100)});

    drag({30, 10}, {{32, 10}});
    EXPECT_EQ(doc->undoCount(), 0) << "2 px is not movement";
    EXPECT_EQ(doc->selection(), Selection({"a"}));

    // Gives a's x after one drag, then puts the items back so that each call starts from x 10. The
    // item is looked up by id because a drag restacks what it moves.
    const auto xsAfterDrag = [&](QPointF from, double dx) {
        const ItemList before = doc->items();
        drag(from, {from + QPointF(dx, 0)});
        const double ax = doc->items()[0].id == "a" ? doc->items()[0].x : doc->items()[1].x;
        doc->setItems(before);
        return ax;
    };
    // 5 px is 2.5 units, so 12.5 becomes 13, while -5 px gives 7.5, which becomes 8: halves go up
    // in both directions.
    EXPECT_EQ(xsAfterDrag({30, 10}, 5), 13);
    EXPECT_EQ(xsAfterDrag({30, 10}, -5), 8);
    EXPECT_EQ(xsAfterDrag({30, 10}, 3), 12) << "exactly 3 px counts as movement";

    doc->select({"b"});
    drag({0, 210}, {{-5, 210}});
    // -10 less 2.5 is -12.5, which goes up to -12. Rounding halves away from zero would give -13,
    // so only a negative position tells the two rules apart.
    EXPECT_EQ(doc->items().last().x, -12);
    EXPECT_EQ(doc->items().last().id, "b");
}

TEST_F(Board, DraggingASelectionIsOneStepThatRestacksIt)
{
    // An unselected item lies between the selected ones in the stack, so bringing the selection to
    // the front changes the order visibly.
    setItems({box("a", 0, 0), box("top", 300, 0), box("b", 0, 100), box("c", 0, 200)},
             {"a", "b", "c"});
    // The last move returns to the press point, so the positions end unchanged and the one undo
    // step holds only the restacking.
    drag({10, 10}, {{20, 20}, {400, 300}, {10, 10}});
    EXPECT_EQ(doc->undoCount(), 1) << "far and back is still one step";
    EXPECT_TRUE(doc->dirty());
    QStringList order;
    for (const Item& item : doc->items())
        order.append(item.id);
    EXPECT_EQ(order, QStringList({"top", "a", "b", "c"}));

    // The selection is on top already, so this second step changes positions alone and its undo
    // must leave the order as it is.
    drag({10, 10}, {{60, 30}});
    doc->undo();
    order.clear();
    for (const Item& item : doc->items())
        order.append(item.id);
    EXPECT_EQ(order, QStringList({"top", "a", "b", "c"}));
    EXPECT_EQ(doc->items()[1].x, 0);
    doc->undo();
    EXPECT_EQ(doc->items()[1].id, "top") << "the undo restores the order at the press";
}

TEST_F(Board, PressTable)
{
    setItems({box("a", 0, 0), box("b", 200, 0)}, {"a"});

    drag({500, 500}, {}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->selection(), Selection({"a"})) << "Ctrl on the background keeps the selection";
    drag({500, 500}, {});
    EXPECT_TRUE(doc->selection().isEmpty());

    doc->select({"a", "b"});
    // The press keeps both items selected because it may be the start of a drag of the whole
    // group. Only a release without movement narrows the selection to the item pressed.
    mouse(QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(doc->selection(), Selection({"a", "b"})) << "a selected item keeps the selection";
    mouse(QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(doc->selection(), Selection({"a"})) << "and is selected alone at the release";

    drag({210, 10}, {}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
    drag({210, 10}, {}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->selection(), Selection({"a"}));
    EXPECT_FALSE(view.drag());

    // Ctrl-press adds an item and dragging then moves the whole selection.
    drag({210, 10}, {{230, 10}}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->items()[0].x, 20);
    EXPECT_EQ(doc->items()[1].x, 220);

    // Ctrl released before the button after a press without movement: selected alone.
    doc->select({"b"});
    mouse(QEvent::MouseButtonPress, {30, 10}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
    mouse(QEvent::MouseButtonRelease, {30, 10});
    EXPECT_EQ(doc->selection(), Selection({"a"}));
}

TEST_F(Board, MiddleButtonPansFromItemsAndKeepsTheSelection)
{
    // The press is on a selected item, where the primary button would start a move. The view
    // shifts by the pointer's (50, 30) and, not being an edit, adds no undo step.
    setItems({box("a", 0, 0)}, {"a"});
    drag({10, 10}, {{60, 40}}, Qt::MiddleButton);
    EXPECT_EQ(doc->view(), (View{50, 30, 1}));
    EXPECT_EQ(doc->selection(), Selection({"a"}));
    EXPECT_EQ(doc->undoCount(), 0);
    EXPECT_FALSE(doc->dirty());
}

TEST_F(Board, HandlesResizeWithAspectLockUnlessShift)
{
    setItems({box("a", 100, 100, 200, 100)}, {"a"});
    // The handle is grabbed 4 px outside the corner at (300, 200). A press without movement must
    // not pull the corner to the pointer.
    drag({304, 204}, {});
    EXPECT_EQ(doc->items()[0], box("a", 100, 100, 200, 100));
    EXPECT_EQ(doc->undoCount(), 0);

    // The pointer moves by (100, -10), which asks for 300/200 = 1.5 in width and 90/100 = 0.9 in
    // height. The width's scale is applied to both sides, giving 300 x 150.
    drag({304, 204}, {{404, 194}});
    EXPECT_EQ(doc->items()[0], box("a", 100, 100, 300, 150));
    drag({404, 254}, {{404, 244}}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(doc->items()[0], box("a", 100, 100, 300, 140));
    EXPECT_EQ(doc->undoCount(), 2);
}

TEST_F(Board, WheelZoomsAboutThePointer)
{
    setItems({box("a", 0, 0)});
    // A notch toward the user scrolls by the system's lines of 33 px each and zooms out.
    const double pixels = 33.0 * QApplication::wheelScrollLines();
    wheel({100, 100}, -120);
    const double out = std::exp(-pixels * 0.0015);
    EXPECT_NEAR(doc->view().zoom, out, 1e-12);
    // The board point under the pointer before the zoom must still be there after it.
    EXPECT_NEAR(doc->toWorld({100, 100}).x(), 100, 1e-9);
    wheel({100, 100}, 120, Qt::ControlModifier);
    // Ctrl zooms at a faster rate, and successive zooms multiply. With 3 lines a notch is 99 px:
    // exp(-0.1485) is about 0.862, then exp(0.99) about 2.69, which leaves the zoom near 2.32.
    EXPECT_NEAR(doc->view().zoom, out * std::exp(pixels * 0.01), 1e-12);
}

TEST_F(Board, ContextMenuActsOnTheClickedItemOrTheWholeSelection)
{
    setItems({box("a", 0, 0), box("b", 200, 0), box("c", 400, 0)}, {"a", "b"});
    contextAt({410, 10});
    ASSERT_TRUE(view.menu());
    EXPECT_TRUE(view.menu()->onItem);
    EXPECT_EQ(doc->selection(), Selection({"c"}));
    choose("Delete");
    EXPECT_FALSE(view.menu());
    EXPECT_EQ(doc->items().size(), 2);

    doc->select({"a", "b"});
    contextAt({10, 10});
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
    choose("Zoom to image");
    // Together a and b are 300 wide and 50 high, so the width decides the zoom: it fills 720 of
    // the board's 800 px, a zoom of 2.4.
    EXPECT_NEAR(doc->view().zoom, 720.0 / 300, 1e-9);

    contextAt({700, 500});
    ASSERT_TRUE(view.menu());
    EXPECT_FALSE(view.menu()->onItem);
    wheel(QPointF(view.menu()->x + 10, view.menu()->y + 10), -120);
    EXPECT_FALSE(view.menu()) << "the wheel closes the menu and zooms";

    setItems({});
    contextAt({100, 100});
    choose("Select all");
    // The menu has to stay open here, as the next choice is made from the same one.
    EXPECT_TRUE(view.menu()) << "a disabled entry ignores clicks";
    choose("Fit all");
    // With no items to fit, the board's origin goes to the middle of the view at zoom 1.
    EXPECT_EQ(doc->view(), (View{400, 300, 1}));
}

TEST_F(Board, ItemMenuRunsTheImageCommandsOnTheSelection)
{
    setItems({box("a", 0, 0), box("b", 200, 0), box("c", 400, 560)}, {"a", "b"});
    const auto entryLabels = [&] {
        QStringList labels;
        for (const MenuEntry& e : view.menu()->entries())
            labels.append(e.label);
        return labels;
    };
    contextAt({10, 10});
    choose("Turn clockwise");
    // a and b turn as one about the centre of 0..300 by 0..50; b's turned box now covers
    // 125..175 by 75..175.
    EXPECT_EQ(doc->items()[0].rotation, 90);
    // The common centre is (150, 25). The centre of a goes from (50, 25) to (150, -75), and x and
    // y remain the corner of the unturned 100 x 50 box, hence (100, -100).
    EXPECT_EQ(QPointF(doc->items()[0].x, doc->items()[0].y), QPointF(100, -100));
    EXPECT_EQ(QPointF(doc->items()[1].x, doc->items()[1].y), QPointF(100, 100));
    EXPECT_EQ(doc->items()[2], box("c", 400, 560));

    // This point lies in b's turned box but below its unturned one, which ends at y 150, so the
    // menu opens on b only if the hit test follows the rotation.
    const QPointF onB(150, 160);
    contextAt(onB);
    EXPECT_TRUE(entryLabels().contains("Show in grey"));
    choose("Show in grey");
    EXPECT_TRUE(doc->items()[0].grey && doc->items()[1].grey);
    contextAt(onB);
    EXPECT_FALSE(entryLabels().contains("Show in grey")) << "all of the selection is grey";
    choose("Show in colour");
    EXPECT_FALSE(doc->items()[0].grey || doc->items()[1].grey);
    contextAt(onB);
    choose("Less opaque");
    EXPECT_EQ(doc->items()[1].opacity, 0.9);
    contextAt(onB);
    choose("Mirror horizontally");
    EXPECT_TRUE(doc->items()[1].flipX);
    // Mirroring a turned image on screen flips it and reverses its angle, so 90 becomes 360 - 90 =
    // 270.
    EXPECT_EQ(doc->items()[1].rotation, 270);
    contextAt(onB);
    choose("Reset image");
    EXPECT_EQ(doc->items()[1], box("b", 100, 100));
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
    const qsizetype steps = doc->undoCount();
    // After the reset b covers 100..200 by 100..150 again, so the earlier point would miss it.
    contextAt({150, 120});
    choose("Crop");
    EXPECT_EQ(doc->undoCount(), steps) << "cropping is the board's mode, no edit";

    // Near the bottom edge the whole of the menu shows, above the pointer.
    contextAt({410, 590});
    ASSERT_TRUE(view.menu() && view.menu()->onItem);
    EXPECT_LE(view.menu()->panelRect().bottom(), 600);
    EXPECT_GE(view.menu()->panelRect().top(), 0);
}

TEST_F(Board, MenuStaysOpenForAHandlePressAndClosesForOtherPresses)
{
    setItems({box("a", 100, 100, 200, 100)}, {"a"});
    contextAt({600, 500});
    // The background menu left a selected, so its handle can still be pressed. The pointer moves
    // by (10, 5), in the box's own 2:1 ratio, and the width grows from 200 to 210.
    drag({304, 204}, {{314, 209}});
    EXPECT_TRUE(view.menu());
    EXPECT_EQ(doc->items()[0].w, 210);
    mouse(QEvent::MouseButtonPress, {150, 150});
    mouse(QEvent::MouseButtonRelease, {150, 150});
    EXPECT_FALSE(view.menu());
}

TEST_F(Board, BackgroundMenuRunsTheWindowsModesAndTellsWhyOneCannot)
{
    FakeWindowModes modes;
    host.modes = &modes;
    // A command with a reason is one the window cannot do: its entry is disabled and the reason
    // becomes its tip.
    modes.reasons.insert(Command::ClickThrough, "no tray here");
    contextAt({700, 590});
    ASSERT_TRUE(view.menu());
    EXPECT_LE(view.menu()->panelRect().bottom(), 600) << "the menu fits above the bottom edge";
    choose("Always on top");
    EXPECT_FALSE(view.menu());
    EXPECT_TRUE(modes.isOn(WindowMode::OnTop));
    contextAt({100, 100});
    choose("More transparent");
    EXPECT_EQ(modes.percent, 90);
    EXPECT_EQ(workspace.notice(), "Window opacity 90%");

    contextAt({100, 100});
    choose("Click-through");
    EXPECT_TRUE(view.menu()) << "an entry the window cannot do ignores clicks";
    EXPECT_FALSE(modes.isOn(WindowMode::ClickThrough));

    // Sends the tooltip event to the centre of the entry with this label and returns the text
    // shown, or an empty string if no tip is visible. Entries and their rectangles share an index,
    // and the label must be in the open menu.
    const auto tipAt = [&](const QString& label) {
        const QList<MenuEntry> entries = view.menu()->entries();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const MenuEntry& e) { return e.label == label; });
        const QPoint at = view.menu()->entryRects()[found - entries.begin()].center().toPoint();
        QHelpEvent event(QEvent::ToolTip, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Checked before any tip has been shown, since one still on screen would be returned here.
    EXPECT_EQ(tipAt("Always on top"), QString()) << "an entry that can be chosen has no tip";
    EXPECT_EQ(tipAt("Click-through"), "no tray here");
    tipAt("Select all");
    // QToolTip hides after a short delay, so the test waits instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        << "the tip goes over an entry that can be chosen";
}

TEST_F(Board, ReportsItsSizeAndThePointer)
{
    // Qt holds back the resize event of a hidden widget until it is shown, so this size is
    // reported only by the show.
    view.resize(700, 500);
    view.show();
    EXPECT_EQ(workspace.viewport(), (Viewport{700, 500})) << "reported when first shown";
    view.resize(640, 480);
    EXPECT_EQ(workspace.viewport(), (Viewport{640, 480}));
    doc->setView({10, 20, 2});
    mouse(QEvent::MouseMove, {110, 220});
    ASSERT_TRUE(workspace.pointer());
    // The pointer is reported in board units: (110 - 10) / 2 = 50 and (220 - 20) / 2 = 100.
    EXPECT_EQ(*workspace.pointer(), QPointF(50, 100));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(workspace.pointer());
}

} // namespace
