/*
 * Checks the board's pure geometry (grid spacing, resizing, hit testing, handle and cursor
 * placement) and the layout and entries of its context menus, without a window or a document.
 * Inputs are plain values passed straight to free functions or to BoardMenu::openAt, and many
 * tests walk a table whose row name or input is printed on failure. Screen points come from world
 * points by multiplying by the view's zoom and adding its offset, so expected numbers can be
 * worked out by hand. Menus are opened at a point and then asked for their entries or panel; those
 * with window modes read them from a FakeWindowModes that the test alters.
 */
#include "support/fake_window_modes.h"
#include "ui/board/board_geometry.h"
#include "ui/board/board_menu.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(BoardGeometry, GridSpacingStaysBetween16And64)
{
    // The expected values are 32 times the zoom, halved or doubled until they lie within 16 to 64,
    // both ends included. Zoom 2.01 gives 64.32, just too wide, so 32.16; zoom 0.49 gives 15.68,
    // just too narrow, so 31.36; zoom 2 gives exactly 64 and stays.
    const std::pair<double, double> cases[] = {{1, 32},       {2, 64}, {2.01, 32.16}, {0.5, 16},
                                               {0.49, 31.36}, {3, 48}, {0.02, 20.48}, {4, 64},
                                               {0.25, 16},    {32, 64}};
    for (const auto& [zoom, spacing] : cases)
        EXPECT_NEAR(gridSpacing(zoom), spacing, 1e-9) << zoom;
}

// The corner opposite the dragged one stays put, and with the aspect locked the axis with the
// larger scale decides both sides. For "se locked" the width scales by 300/200 = 1.5 and the
// height by 90/100 = 0.9, so 1.5 wins and gives 300 x 150. For "nw locked" 0.75 beats 0.5: 150 x
// 75, placed at (50, 25) so that its far corner is still (200, 100).
TEST(BoardGeometry, ResizeRectTable)
{
    const Item item{"i", "a", 0, 0, 200, 100};
    const struct
    {
        // In "se far in locked" the limit of 8 applies to the shorter side and the ratio sets the
        // other, giving 16 x 8; unlocked, each side stops at 8 by itself. In the row of 100 x 10
        // the width falls to 0.05 of itself but the height stays at 1, so the locked item does not
        // change at all.
        const char* name;
        Item orig;
        Corner corner;
        double dx, dy;
        bool keepAspect;
        Item expected;
    } cases[] = {
        {"se locked", item, Corner::SE, 100, -10, true, {"i", "a", 0, 0, 300, 150}},
        {"se free", item, Corner::SE, 100, -10, false, {"i", "a", 0, 0, 300, 90}},
        {"nw locked keeps se fixed", item, Corner::NW, 50, 50, true, {"i", "a", 50, 25, 150, 75}},
        {"se far in locked", item, Corner::SE, -500, -500, true, {"i", "a", 0, 0, 16, 8}},
        {"se far in free", item, Corner::SE, -500, -500, false, {"i", "a", 0, 0, 8, 8}},
        {"axis that shrank less wins",
         {"i", "a", 0, 0, 100, 10},
         Corner::SE,
         -95,
         0,
         true,
         {"i", "a", 0, 0, 100, 10}},
        {"ne grows up and right", item, Corner::NE, 20, -10, false, {"i", "a", 0, -10, 220, 110}},
        {"sw grows down and left", item, Corner::SW, -20, 10, false, {"i", "a", -20, 0, 220, 110}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resizeRect(c.orig, c.corner, c.dx, c.dy, c.keepAspect), c.expected) << c.name;
}

// Numbers a hostile project can hold: none of them loops, overflows or hits where nothing is drawn.
TEST(BoardGeometry, HostileNumbersNeitherLoopNorOverflow)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Each zoom breaks a plain halve-or-double loop in its own way: 32 times 1e308 is infinite and
    // halving never brings it down, zero never grows by doubling, and a negative zoom only moves
    // further from 16.
    for (const double zoom : {inf, -inf, nan, 0.0, -1.0, 1e308, 1e-320, 1e7, 1e-7}) {
        const double s = gridSpacing(zoom);
        // Written as two comparisons joined by "and" so that a NaN spacing fails too, since every
        // ordered comparison with NaN is false.
        EXPECT_TRUE(s >= 16 && s <= 64) << zoom << " gives " << s;
    }

    // Boxes whose edges are infinite or not numbers are not drawn, so nothing lands on them.
    const View zoomed{0, 0, 1e7};
    // At zoom 1e7 a width of 1e308 becomes infinite on screen. The second box starts at minus
    // infinity and is infinitely wide, so its right edge is the sum of opposite infinities, which
    // is NaN.
    const ItemList overflowing = {{"wide", "a", 0, 0, 1e308, 1e308},
                                  {"undefined", "a", -1e308, -1e308, 1e308, 1e308}};
    // The first point would be inside "wide" if an infinite edge were accepted; the second is
    // where the turn handle of its north-west corner at (0, 0) would be, as "wide" is the item
    // given handles.
    for (const QPointF point : {QPointF(10, 10), QPointF(-10, -10)}) {
        const Hit hit = hitTest(overflowing, zoomed, "wide", point);
        EXPECT_EQ(hit.index, -1) << point.x();
        EXPECT_FALSE(hit.corner);
    }

    // The ratios of the first two rows, 1e309 and 1e608, exceed the largest double, about 1.8e308,
    // one way round and vanish the other way. In the last two an edge does: 1e308 + 1e308 is
    // already infinite, and subtracting from it would spread infinities or NaN into the position.
    const struct
    {
        const char* name;
        Item orig;
        Corner corner;
        double dx, dy;
    } resizes[] = {
        {"aspect of 1e-300 by 1e9", {"i", "a", 0, 0, 1e-300, 1e9}, Corner::SE, 5, 5},
        {"aspect of 1e308 by 1e-300", {"i", "a", 0, 0, 1e308, 1e-300}, Corner::SE, 5, 5},
        {"far corner beyond the largest double",
         {"i", "a", 1e308, 1e308, 1e308, 1e308},
         Corner::NW,
         1e300,
         1e300},
        {"grown past the largest double", {"i", "a", 0, 0, 1e308, 1e308}, Corner::SE, 1e308, 1e308},
    };
    for (const auto& r : resizes) {
        for (const bool keepAspect : {true, false}) {
            const Item resized = resizeRect(r.orig, r.corner, r.dx, r.dy, keepAspect);
            // No exact result is asked for, because an extreme ratio cannot be kept together with
            // the minimum size: a width of 8 at the first row's ratio would need a height of
            // 8e309.
            EXPECT_TRUE(std::isfinite(resized.x) && std::isfinite(resized.y) &&
                        std::isfinite(resized.w) && std::isfinite(resized.h))
                << r.name << " " << keepAspect << ": " << resized.x << ", " << resized.y << ", "
                << resized.w << " x " << resized.h;
            EXPECT_GE(resized.w, MIN_ITEM_SIZE) << r.name;
            EXPECT_GE(resized.h, MIN_ITEM_SIZE) << r.name;
        }
    }
}

TEST(BoardGeometry, HandlesStraddleCornersAndUpperItemsCoverThem)
{
    const QRectF box(100, 100, 50, 40);
    // A handle is 11 pixels wide and reaches 6 outside the box and 5 inside: 94 to 105 around the
    // corner at 100, and 145 to 156 around the one at 150.
    EXPECT_EQ(handleRect(box, Corner::NW), QRectF(94, 94, 11, 11));
    EXPECT_EQ(handleRect(box, Corner::SE), QRectF(145, 135, 11, 11));

    const View view;
    // Later items lie on top, so index 1 is the upper one. The point (146, 136) is in the low
    // item's south-east handle, which starts at (145, 135), and also inside the high item, which
    // starts at (140, 130).
    const ItemList items = {{"low", "a", 100, 100, 50, 40}, {"high", "a", 140, 130, 50, 40}};
    // The low item's se handle lies partly under the high item: there the press goes up.
    EXPECT_EQ(hitTest(items, view, "low", {146, 136}).index, 1);
    EXPECT_FALSE(hitTest(items, view, "low", {146, 136}).corner);
    // This point is outside the low item's box and only its handle covers it, so the hit comes
    // from the handle alone.
    const Hit outside = hitTest(items, view, "low", {95, 95});
    EXPECT_EQ(outside.index, 0);
    EXPECT_EQ(outside.corner, Corner::NW);
    EXPECT_EQ(hitTest(items, view, QString(), {95, 95}).index, -1) << "no handles, no hit";
}

TEST(BoardGeometry, ATurnedItemIsHitInItsShapeWithHandlesOnItsCorners)
{
    // Turned by 90 degrees about its centre (200, 150), the item covers x 150 to 250 and y 50 to
    // 250. The low item lies under every point tried, so a press that misses the turned one gives
    // index 0 and not -1.
    Item turned{"top", "a", 100, 100, 200, 100};
    turned.rotation = 90;
    const ItemList items = {{"low", "a", 0, 0, 400, 400}, turned};
    const View view{10, 20, 2};
    const QTransform frame = screenFrame(turned, view);
    // The frame works in screen pixels from the item's own top-left corner, hence the
    // multiplication by zoom before mapping. At zoom 2 the point (205, -5) is 10 pixels out from
    // the north-east corner each way, and (220, -20) is 40 pixels out.
    const auto screen = [&](QPointF local) { return frame.map(local * view.zoom); };
    const struct
    {
        const char* name;
        QPointF point; // in the item's own frame, world units
        qsizetype index;
        std::optional<Corner> corner;
        bool turn;
    } cases[] = {
        {"inside", {20, 10}, 1, std::nullopt, false},
        {"its own north-west corner", {0, 0}, 1, Corner::NW, false},
        {"its own south-east corner", {200, 100}, 1, Corner::SE, false},
        {"beyond the north-east handle", {205, -5}, 1, Corner::NE, true},
        {"beyond the south-west handle, on the side", {-6, 104}, 1, Corner::SW, true},
        {"past the turn handle", {220, -20}, 0, std::nullopt, false},
        {"off its side, away from the corners", {100, -10}, 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const Hit hit = hitTest(items, view, "top", screen(c.point));
        EXPECT_EQ(hit.index, c.index) << c.name;
        EXPECT_EQ(hit.corner, c.corner) << c.name;
        EXPECT_EQ(hit.turn, c.turn) << c.name;
    }
    EXPECT_EQ(hitTest(items, view, QString(), screen({205, -5})).index, 0) << "no handles";

    // At 30 degrees the corners of its bounds lie outside it: a press there reaches below.
    turned.rotation = 30;
    // The list above holds a copy of the item at 90 degrees, so the new angle needs a list of its
    // own.
    const QRectF bounds = screenRect(turned, view);
    const ItemList thirty = {items[0], turned};
    EXPECT_EQ(hitTest(thirty, view, QString(), bounds.topLeft() + QPointF(4, 4)).index, 0);
    EXPECT_EQ(hitTest(thirty, view, QString(), bounds.center()).index, 1);

    // An upright item's turn handles lie beyond its resize handles, outside it.
    const ItemList upright = {{"a", "a", 100, 100, 50, 40}};
    // Measured from the corner at (100, 100), 5 pixels out is still the resize handle, which
    // reaches to 94; 10 pixels out is the turn handle, and 17 is past both.
    EXPECT_EQ(hitTest(upright, View{}, "a", {95, 95}).turn, false);
    EXPECT_EQ(hitTest(upright, View{}, "a", {90, 90}).turn, true);
    EXPECT_EQ(hitTest(upright, View{}, "a", {160, 145}).corner, Corner::SE);
    EXPECT_EQ(hitTest(upright, View{}, "a", {83, 83}).index, -1);
}

TEST(BoardGeometry, ResizeCursorsFollowTheTurn)
{
    // The corner's own direction plus the rotation is taken to the nearest 45 degrees, and
    // opposite directions share a slant. North-west turned by 45 points straight up, so vertical;
    // turned by 200 it is 20 degrees past its opposite corner, which is nearer to falling than to
    // horizontal.
    const struct
    {
        Corner corner;
        double rotation;
        Slant slant;
    } cases[] = {
        {Corner::NW, 0, Slant::Falling},     {Corner::SE, 0, Slant::Falling},
        {Corner::NE, 0, Slant::Rising},      {Corner::SW, 0, Slant::Rising},
        {Corner::NW, 90, Slant::Rising},     {Corner::NW, 45, Slant::Vertical},
        {Corner::NE, 45, Slant::Horizontal}, {Corner::NW, 350, Slant::Falling},
        {Corner::NW, 200, Slant::Falling},   {Corner::NE, 225, Slant::Horizontal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cornerSlant(c.corner, c.rotation), c.slant) << c.rotation;
}

TEST(BoardMenu, BackgroundMenuOpensClampedByItsAssumedSize)
{
    const Viewport board{800, 600};
    const auto at = [&](QPointF p) {
        const BoardMenu menu = BoardMenu::openAt(p, board, false, true);
        return QPointF(menu.x, menu.y);
    };
    // The assumed size is 200 x 110: 800 - 200 = 600 and 600 - 110 = 490. On a board only 100 high
    // the same sum gives 100 - 110 = -10.
    EXPECT_EQ(at({790, 590}), QPointF(600, 490));
    EXPECT_EQ(at({100, 100}), QPointF(100, 100));
    EXPECT_EQ(BoardMenu::openAt({50, 50}, {100, 100}, false, true).y, -10) << "no lower bound";

    const QList<MenuEntry> empty = BoardMenu::openAt({0, 0}, board, false, false).entries();
    ASSERT_EQ(empty.size(), 3);
    EXPECT_EQ(empty[0].label, "Select all");
    EXPECT_FALSE(empty[0].enabled);
    EXPECT_TRUE(empty[1].enabled);
    EXPECT_GE(BoardMenu::openAt({0, 0}, board, false, true).panelRect().width(), 190);
}

QStringList labelsOf(const BoardMenu& menu)
{
    // A label and its shortcut are joined by a bar, so an entry without a shortcut ends in one.
    // Whether an entry is enabled is left out, so lists that differ only in that compare equal.
    QStringList labels;
    for (const MenuEntry& e : menu.entries())
        labels.append(e.separator ? "-" : e.label + "|" + e.shortcut);
    return labels;
}

TEST(BoardMenu, ItemMenuKeepsItsEntriesAndEndsWithTheImageCommands)
{
    const Viewport board{800, 600};
    const QStringList before{"Copy image|Ctrl+C",
                             "Duplicate|Ctrl+D",
                             "-",
                             "Bring to front|PgUp",
                             "Send to back|PgDn",
                             "Original size|",
                             "Zoom to image|Ctrl+2",
                             "-",
                             "Delete|Del"};
    const QStringList images{"-",
                             "Turn clockwise|R",
                             "Turn counter-clockwise|Shift+R",
                             "Turn 180\u00b0|",
                             "Mirror horizontally|H",
                             "Mirror vertically|V",
                             "-",
                             "Crop|C",
                             "Reset crop|Shift+C",
                             "Show in grey|G",
                             "More opaque|",
                             "Less opaque|",
                             "-",
                             "Reset image|X"};
    EXPECT_EQ(labelsOf(BoardMenu::openAt({0, 0}, board, true, true)), before + images);
    // Where every selected image is grey already, the entry offers colour.
    QStringList colour = before + images;
    colour.replace(colour.indexOf("Show in grey|G"), "Show in colour|G");
    EXPECT_EQ(labelsOf(BoardMenu::openAt({0, 0}, board, true, true, nullptr, std::nullopt, true)),
              colour);
    // Unlike "Select all" in the background menu, nothing here is disabled by the last argument
    // being false; the separators count as enabled too.
    for (const MenuEntry& e : BoardMenu::openAt({0, 0}, board, true, false).entries())
        EXPECT_TRUE(e.enabled) << e.label.toStdString();
}

// The item menu is clamped by the size it is drawn at, not the 250 pixels once assumed for it;
// where the board is lower than the menu, the menu starts at the board's top.
TEST(BoardMenu, ItemMenuOpensClampedByItsRealSize)
{
    const BoardMenu probe = BoardMenu::openAt({0, 0}, {800, 600}, true, true);
    const QRectF panel = probe.panelRect();
    // Were the panel no higher than 250, clamping by the old assumption could pass unnoticed; were
    // it 600 or more, the rows with a board of 600 would no longer show a menu that fits.
    ASSERT_GT(panel.height(), 250);
    ASSERT_LT(panel.height(), 600);
    const struct
    {
        Viewport board;
        QPointF at;
        QPointF opens;
    } cases[] = {
        {{800, 600}, {790, 590}, {800 - std::max(200.0, panel.width()), 600 - panel.height()}},
        {{800, 600}, {10, 10}, {10, 10}},
        {{800, 1200}, {100, 100}, {100, 100}},
        {{800, 1200}, {100, 1190}, {100, 1200 - panel.height()}},
        {{800, 300}, {100, 200}, {100, 0}},
        {{800, 300}, {100, 0}, {100, 0}},
    };
    for (const auto& c : cases) {
        const BoardMenu menu = BoardMenu::openAt(c.at, c.board, true, true);
        EXPECT_EQ(QPointF(menu.x, menu.y), c.opens)
            << c.board.h << " high, at " << c.at.x() << ", " << c.at.y();
        // On the board 300 high the menu starts at 0 and runs past the bottom, so the bottom edge
        // is checked only where the menu can fit.
        if (c.board.h >= panel.height()) {
            EXPECT_LE(menu.panelRect().bottom(), c.board.h);
        }
    }
}

TEST(BoardMenu, BackgroundMenuEndsWithTheWindowsModesAsTheyAre)
{
    const Viewport board{800, 600};
    FakeWindowModes modes;
    modes.on.insert(WindowMode::FullScreen);
    // At the lowest opacity "More transparent" has nowhere to go, so it must be off and give its
    // limit as the reason. The next line turns a command off by giving it a reason.
    modes.percent = OPACITY_MIN;
    modes.reasons.insert(Command::AlwaysOnTop, "not on this desktop");
    const BoardMenu menu = BoardMenu::openAt({0, 0}, board, false, false, &modes);
    QStringList labels;
    for (const MenuEntry& e : menu.entries()) {
        // The order is label, shortcut, "off", "on". "Always on top||off" has two bars in a row
        // because its shortcut is empty.
        labels.append(e.separator ? "-"
                                  : e.label + "|" + e.shortcut + (e.enabled ? "" : "|off") +
                                        (e.checked ? "|on" : ""));
    }
    EXPECT_EQ(labels,
              QStringList({"Select all|Ctrl+A|off", "Fit all|Ctrl+0", "Zoom 100%|Ctrl+1", "-",
                           "Pick colour|I", "Always on top||off", "Full screen|F11|on",
                           "More transparent|F9|off", "Less transparent|F10", "Click-through|"}));
    const QList<MenuEntry> entries = menu.entries();
    EXPECT_EQ(entries[5].reason, "not on this desktop");
    EXPECT_TRUE(entries[7].reason.contains("20%")) << entries[7].reason.toStdString();
    EXPECT_TRUE(entries[0].reason.isEmpty()) << "the board's own entries explain nothing";
    EXPECT_TRUE(entries[8].reason.isEmpty());

    // The entries follow the modes while the menu is open.
    modes.on.clear();
    // The menu keeps the pointer and works its entries out anew on each call, which is why a fresh
    // call sees the change while the list taken above does not. The modes must therefore outlive
    // the menu.
    modes.reasons.clear();
    EXPECT_FALSE(menu.entries()[6].checked);
    EXPECT_TRUE(menu.entries()[5].enabled);

    EXPECT_EQ(labelsOf(BoardMenu::openAt({0, 0}, board, true, true, &modes)),
              labelsOf(BoardMenu::openAt({0, 0}, board, true, true)))
        << "the item menu stays as it is";
}

TEST(BoardMenu, BackgroundMenuWithTheWindowsModesFitsByItsOwnSize)
{
    const Viewport board{800, 600};
    FakeWindowModes modes;
    const BoardMenu bottom = BoardMenu::openAt({790, 590}, board, false, true, &modes);
    const QRectF panel = bottom.panelRect();
    // If the longer list were not higher than the assumed 110, the next check could not tell the
    // real height from the assumed one.
    EXPECT_GT(panel.height(), 110);
    EXPECT_EQ(bottom.y, 600 - panel.height());
    EXPECT_EQ(bottom.x, 600) << "the panel is no wider than assumed";
    EXPECT_LE(panel.right(), 800);
    const BoardMenu clear = BoardMenu::openAt({100, 100}, board, false, true, &modes);
    EXPECT_EQ(QPointF(clear.x, clear.y), QPointF(100, 100));
    // The height is over 110, so the result is below -10: the background menu may start above the
    // board, where the item menu stops at 0.
    EXPECT_EQ(BoardMenu::openAt({50, 50}, {100, 100}, false, true, &modes).y, 100 - panel.height())
        << "no lower bound";
}

} // namespace
