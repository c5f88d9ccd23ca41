/*
 * Checks the geometry of a project: where new images land, and how zooming and fitting move the
 * view. Placement tests compare rounded board positions. View tests rely on a screen point being
 * the board point times the zoom plus the view's offset, and check that a chosen point stays put.
 */
#include "model/doc.h"
#include "model/ids.h"

#include <gtest/gtest.h>

namespace {

// An image without data; placing uses its id and its size.
Asset image(const QString& id, double w, double h)
{
    return Asset(id, {}, {}, w, h);
}

TEST(Place, RowIsCentredOnTargetWithImagesFittedOneByOne)
{
    Doc doc(QStringLiteral("P"));
    doc.setItems({Item{"old", "x", 0, 0, 1, 1}});
    doc.select({"old"});
    // Fractions on purpose: the y position, -7.5 - 160, is -167.5, a tie where the way halves are
    // rounded shows.
    const double tx = 10.3, ty = -7.5;
    doc.place({image("a", 1000, 500), image("b", 1000, 500), image("c", 1000, 500)}, {tx, ty},
              {800, 600});

    const ItemList items = doc.items();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].id, "old");
    // Each image shrinks to 640 by 320. With two gaps of 16 the row is 1952 wide, so it starts 976
    // left of the target, and each next image is 656 further on.
    const double xs[] = {tx - 976, tx - 320, tx + 336};
    for (int i = 0; i < 3; ++i) {
        const Item& item = items[i + 1];
        EXPECT_EQ(item.assetId, QString(QChar(u'a' + i)));
        EXPECT_EQ(item.x, roundHalfUp(xs[i]));
        EXPECT_EQ(item.y, roundHalfUp(ty - 160));
        EXPECT_EQ(item.w, 640);
        EXPECT_EQ(item.h, 320);
    }
    EXPECT_EQ(doc.selection(), Selection({items[1].id, items[2].id, items[3].id}));
    EXPECT_EQ(doc.assets().size(), 3);
    EXPECT_EQ(doc.undoCount(), 1);
}

TEST(Place, SmallImageKeepsItsSizeAndGapIsSixteenScreenPixels)
{
    Doc doc(QStringLiteral("P"));
    doc.setView({0, 0, 2});
    doc.place({image("a", 100, 50), image("b", 100, 50)}, {0, 0}, {800, 600});
    const ItemList items = doc.items();
    EXPECT_EQ(items[0].w, 100);
    EXPECT_EQ(items[0].h, 50);
    EXPECT_EQ(items[1].x - (items[0].x + items[0].w), 8);
    // At zoom 2 the gap of 16 screen pixels is 8 on the board, so the row is 208 wide and starts
    // at -104.
    EXPECT_EQ(items[0].x, -104);
}

TEST(Place, CursorIsNotRoundedSoErrorsDoNotAccumulate)
{
    Doc doc(QStringLiteral("P"));
    QList<Asset> assets;
    for (int i = 0; i < 10; ++i)
        assets.append(image(QString::number(i), 10.4, 10));
    doc.place(assets, {0, 0}, {800, 600});
    // Ten items of 10.4 with gaps of 16 make a row 248 wide starting at -124; the ninth step of
    // 26.4 ends at 113.6, which rounds to 114 (a rounded cursor would drift to 110 or 115).
    EXPECT_EQ(doc.items().first().x, -124);
    // Five steps of 26.4 from -124 come to 8.
    EXPECT_EQ(doc.items()[5].x, 8);
    EXPECT_EQ(doc.items().last().x, 114);
}

TEST(Place, NothingToPlaceIsNoStep)
{
    Doc doc(QStringLiteral("P"));
    doc.setItems({Item{"old", "x", 0, 0, 1, 1}});
    doc.select({"old"});
    // An empty list must leave the selection alone too, which a real placement replaces with the
    // new items.
    doc.place({}, {0, 0}, {800, 600});
    EXPECT_EQ(doc.undoCount(), 0);
    EXPECT_EQ(doc.selection(), Selection({"old"}));
}

TEST(ViewGeometry, ZoomAtKeepsThePointUnderTheCursorAndStopsAtLimits)
{
    Doc doc(QStringLiteral("P"));
    doc.zoomAt(2, {100, 100});
    // Board point 100, 100 lies at 200, 200 once scaled by 2, so an offset of -100 brings it back
    // under the cursor.
    EXPECT_EQ(doc.view(), (View{-100, -100, 2}));
    EXPECT_EQ(doc.toWorld({100, 100}), QPointF(100, 100));

    for (const auto& [factor, limit] : {std::pair{1e-6, MIN_ZOOM}, {1e6, MAX_ZOOM}}) {
        const QPointF pointer(123, 45);
        const QPointF world = doc.toWorld(pointer);
        // The factor goes far past the limit. The offset has to follow the zoom actually reached,
        // or the point would slide away from the cursor.
        doc.zoomAt(factor, pointer);
        EXPECT_EQ(doc.view().zoom, limit);
        EXPECT_NEAR(doc.toWorld(pointer).x(), world.x(), 1e-9);
        EXPECT_NEAR(doc.toWorld(pointer).y(), world.y(), 1e-9);
        const View atLimit = doc.view();
        // At the limit the zoom cannot change, so the view must not creep sideways either.
        doc.zoomAt(factor, pointer);
        EXPECT_EQ(doc.view(), atLimit);
    }
}

TEST(ViewGeometry, SetZoomZoomsAboutTheBoardCentre)
{
    Doc doc(QStringLiteral("P"));
    doc.setView({30, -20, 0.5});
    const QPointF centre(400, 300);
    // The centre shows board point 740, 640: 400 - 30 and 300 + 20, each divided by 0.5.
    const QPointF world = doc.toWorld(centre);
    doc.setZoom(1, {800, 600});
    EXPECT_EQ(doc.view().zoom, 1);
    EXPECT_EQ(doc.toWorld(centre), world);
}

struct FitCase
{
    const char* name;
    ItemList items;
    QList<QString> selected;
    bool selectionOnly;
    Viewport viewport;
    View expected;
};

TEST(ViewGeometry, FitTable)
{
    // The last three items lie far out, so fitting them by mistake would give a visibly different
    // view from fitting the first two.
    const ItemList five = {Item{"1", "a", 0, 0, 1000, 500}, Item{"2", "a", 1200, -100, 400, 300},
                           Item{"3", "a", 5000, 5000, 10, 10}, Item{"4", "a", -900, 0, 10, 10},
                           Item{"5", "a", 0, 9000, 10, 10}};
    // The first two items span 1600 by 600 around 800, 200. A margin of 40 on each side leaves 720
    // of the 800 width, so the zoom is 0.45 and the offset 400 - 360 and 300 - 90. The 80 wide
    // viewport has nothing left after the margins and gets the smallest zoom. An item without size
    // must not lead to a division by zero and gets 4. With nothing selected, selectionOnly falls
    // back to all items.
    const FitCase cases[] = {
        {"empty board", {}, {}, false, {800, 600}, {400, 300, 1}},
        {"small item clamps to 4",
         {Item{"1", "a", 0, 0, 10, 10}},
         {},
         false,
         {800, 600},
         {380, 280, 4}},
        {"two items", five.first(2), {}, false, {800, 600}, {40, 210, 0.45}},
        {"zero-size item", {Item{"1", "a", 100, 50, 0, 0}}, {}, false, {800, 600}, {0, 100, 4}},
        {"tiny board area",
         {Item{"1", "a", 0, 0, 10, 10}},
         {},
         false,
         {80, 600},
         {40 - 5 * MIN_ZOOM, 300 - 5 * MIN_ZOOM, MIN_ZOOM}},
        {"selection only", five, {"2", "1"}, true, {800, 600}, {40, 210, 0.45}},
        {"selection only, none selected", five.first(2), {}, true, {800, 600}, {40, 210, 0.45}},
    };
    for (const FitCase& c : cases) {
        // A new project for each case, so no view or selection carries over.
        Doc doc(QStringLiteral("P"));
        doc.setItems(c.items);
        doc.select(c.selected);
        doc.fit(c.viewport, c.selectionOnly);
        EXPECT_NEAR(doc.view().x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(doc.view().y, c.expected.y, 1e-9) << c.name;
        EXPECT_NEAR(doc.view().zoom, c.expected.zoom, 1e-12) << c.name;
        EXPECT_FALSE(doc.dirty()) << c.name;
    }
}

} // namespace
