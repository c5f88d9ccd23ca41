/*
 * Drives ItemGesture on a Doc through whole pointer gestures: a press or a resize starts one,
 * update applies a pointer offset, and finish settles the selection. The tests read the results
 * from the document, as item order, boxes, selection and number of undo steps. They fix that a
 * press alone changes only the selection, that offsets count from the press, and that all updates
 * of one gesture make a single undo step. One test also changes the document while a gesture is
 * running.
 */
#include "item_ids.h"
#include "model/doc.h"
#include "model/item_gesture.h"

#include <gtest/gtest.h>

namespace {

// The default box is 200 x 100; the locked resize cases below take their 2 to 1 ratio from it.
Item itemAt(const char* id, double x, double y, double w = 200, double h = 100)
{
    return Item{id, QStringLiteral("a"), x, y, w, h};
}

// The result points into the list's own storage, so use it before the document changes again. It
// is null when no item has the id.
const Item* find(const ItemList& items, const QString& id)
{
    for (const Item& item : items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// A loaded board of a, top, b, c (bottom to top), unmodified and with no history.
struct Gesture : testing::Test
{
    Doc doc{QStringLiteral("Board")};
    Gesture()
    {
        // Despite its name, "top" starts as the second item from the bottom, so raising a, b and c
        // has something to pass. The x of 0.25 gives the rounding checks a position that is not
        // whole.
        doc.setItems({itemAt("a", 0, 0), itemAt("top", 300, 0), itemAt("b", 0.25, 100),
                      itemAt("c", 0, 200)});
    }
};

// Without an update a gesture must leave no undo step and no unsaved change, whatever it does to
// the selection. The rows share one document, so a step left by one would also show in the next.
TEST_F(Gesture, PressAndReleaseWithoutMovementSetTheSelection)
{
    const struct
    {
        const char* name;
        QList<QString> before;
        const char* pressed;
        bool toggleAtPress;
        Selection atPress;
        bool moves; // not when the press took the item out of the selection
        bool toggleAtRelease;
        Selection atRelease;
    } cases[] = {
        {"an item outside the selection becomes it", {"b"}, "a", false, {"a"}, true, false, {"a"}},
        {"a selected item keeps the selection until the release",
         {"a", "b"},
         "a",
         false,
         {"a", "b"},
         true,
         false,
         {"a"}},
        {"toggling adds the item", {"b"}, "a", true, {"a", "b"}, true, true, {"a", "b"}},
        {"toggling takes the item out and nothing moves",
         {"a", "b"},
         "a",
         true,
         {"b"},
         false,
         false,
         {"b"}},
        {"a toggle let go before the release selects the item alone",
         {"b"},
         "a",
         true,
         {"a", "b"},
         true,
         false,
         {"a"}},
    };
    for (const auto& c : cases) {
        doc.select(c.before);
        // Empty when the press toggled the item out of the selection: there is nothing to drag,
        // and the selection set at the press is then final.
        std::optional<ItemGesture> gesture =
            ItemGesture::pressItem(doc, QString::fromUtf8(c.pressed), c.toggleAtPress);
        EXPECT_EQ(doc.selection(), c.atPress) << c.name;
        EXPECT_EQ(gesture.has_value(), c.moves) << c.name;
        if (gesture) {
            EXPECT_FALSE(gesture->started()) << c.name;
            // The toggle state is passed anew at the release. Without it the selection shrinks to
            // the pressed item, so {a, b} becomes {a}; with it {a, b} stays.
            gesture->finish(doc, c.toggleAtRelease);
        }
        EXPECT_EQ(doc.selection(), c.atRelease) << c.name;
        EXPECT_EQ(doc.undoCount(), 0) << c.name;
        EXPECT_FALSE(doc.dirty()) << c.name;
    }
}

TEST_F(Gesture, MovingIsOneStepThatRestacksTheSelectionAndRoundsEveryPosition)
{
    doc.select({"a", "b", "c"});
    std::optional<ItemGesture> gesture = ItemGesture::pressItem(doc, QStringLiteral("b"), false);
    ASSERT_TRUE(gesture);
    // A copy from before the first update, for checking the undo at the end.
    const ItemList atPress = doc.items();

    // Each update is measured from the press, so far and back ends where it started.
    gesture->update(doc, {400, 300}, true);
    EXPECT_TRUE(gesture->started());
    EXPECT_TRUE(doc.dirty());
    gesture->update(doc, {0, 0}, true);
    EXPECT_EQ(doc.undoCount(), 1) << "far and back is still one step";
    EXPECT_EQ(idsOf(doc.items()), QStringList({"top", "a", "b", "c"}));
    EXPECT_EQ(find(doc.items(), "b")->x, 0) << "0.25 is rounded as soon as it moves";

    const struct
    {
        QPointF delta;
        QPointF a; // where a, at 0, 0 at the press, lands: halves round upward
        QPointF b; // b was at 0.25, 100
    } cases[] = {
        {{1.5, -2.5}, {2, -2}, {2, 98}},
        {{-1.5, 2.5}, {-1, 3}, {-1, 103}},
        {{0.25, 0.49}, {0, 0}, {1, 100}},
        {{-0.75, -0.5}, {-1, 0}, {0, 100}},
    };
    // Each item is rounded by itself from its unrounded place at the press. An offset of 0.25
    // therefore leaves a at 0 but takes b from 0.25 to 0.5 and up to 1, and -0.5 in y takes a to 0
    // and b from 99.5 to 100.
    for (const auto& c : cases) {
        gesture->update(doc, c.delta, false);
        const Item* a = find(doc.items(), "a");
        const Item* b = find(doc.items(), "b");
        EXPECT_EQ(QPointF(a->x, a->y), c.a) << c.delta.x() << ", " << c.delta.y();
        EXPECT_EQ(QPointF(b->x, b->y), c.b) << c.delta.x() << ", " << c.delta.y();
        EXPECT_EQ(a->w, 200);
        EXPECT_EQ(*find(doc.items(), "top"), atPress[1]) << "unselected items stay put";
    }
    gesture->finish(doc, false);
    EXPECT_EQ(doc.selection(), Selection({"a", "b", "c"})) << "a moved press keeps the selection";
    EXPECT_EQ(doc.undoCount(), 1);

    doc.undo();
    EXPECT_EQ(doc.items(), atPress) << "the undo restores the order and places at the press";
}

TEST_F(Gesture, EachUpdateWritesIntoTheDocumentsCurrentItems)
{
    doc.select({"a", "b"});
    std::optional<ItemGesture> gesture = ItemGesture::pressItem(doc, QStringLiteral("a"), false);
    ASSERT_TRUE(gesture);
    gesture->update(doc, {10, 0}, true);

    // A key removes b and an image arrives while the pointer is held.
    ItemList changed = doc.items();
    changed.removeIf([](const Item& item) { return item.id == "b"; });
    changed.append(itemAt("new", 500, 500));
    // Replaces the list behind the gesture's back; its next update has to work with these items
    // and not with the ones it saw at the press.
    doc.setItems(changed);
    gesture->update(doc, {20, 5}, true);
    // The order is raised at the first update only, so a later arrival stays above the dragged
    // item. No b comes back, and a lands at 20, 5 because the offset counts from the press and not
    // from the last update.
    EXPECT_EQ(idsOf(doc.items()), QStringList({"top", "c", "a", "new"}));
    EXPECT_EQ(*find(doc.items(), "a"), itemAt("a", 20, 5));
    EXPECT_EQ(*find(doc.items(), "new"), itemAt("new", 500, 500));

    // An undo in the middle takes the gesture's step back; the gesture goes on without a new one.
    doc.undo();
    EXPECT_EQ(doc.undoCount(), 0);
    // The undo brought back the order of the press and b with it. This update moves both selected
    // items again, b from 0.25 to 30.25 and so to 30, but neither raises them nor records a step.
    gesture->update(doc, {30, 0}, true);
    EXPECT_EQ(idsOf(doc.items()), QStringList({"a", "top", "b", "c"}));
    EXPECT_EQ(*find(doc.items(), "a"), itemAt("a", 30, 0));
    EXPECT_EQ(*find(doc.items(), "b"), itemAt("b", 30, 100));
    EXPECT_EQ(doc.undoCount(), 0);
}

// The corner opposite the dragged one stays fixed. For se locked, 100, -10 would give 300 x 90,
// scales of 1.5 and 0.9; the larger one wins and makes 300 x 150. For nw locked, 50, 50 gives
// scales of 0.75 and 0.5, so the box is 150 x 75 and starts at 50, 25 to keep its far corner at
// 200, 100. No side goes below 8, which under the lock means 16 x 8.
TEST_F(Gesture, ResizingFollowsTheCornerAndTheAspectLockFromTheBoxAtThePress)
{
    const Item pressed = itemAt("a", 0, 0);
    const struct
    {
        const char* name;
        Corner corner;
        QPointF delta;
        bool keepAspect;
        Item expected;
    } cases[] = {
        {"se locked: the axis that grew more sets the scale",
         Corner::SE,
         {100, -10},
         true,
         itemAt("a", 0, 0, 300, 150)},
        {"se free", Corner::SE, {100, -10}, false, itemAt("a", 0, 0, 300, 90)},
        {"nw locked keeps se fixed", Corner::NW, {50, 50}, true, itemAt("a", 50, 25, 150, 75)},
        {"nw free", Corner::NW, {50, 50}, false, itemAt("a", 50, 50, 150, 50)},
        {"ne locked keeps sw fixed", Corner::NE, {200, -10}, true, itemAt("a", 0, -100, 400, 200)},
        {"ne free", Corner::NE, {20, -10}, false, itemAt("a", 0, -10, 220, 110)},
        {"sw locked keeps ne fixed", Corner::SW, {-200, 10}, true, itemAt("a", -200, 0, 400, 200)},
        {"sw free", Corner::SW, {-20, 10}, false, itemAt("a", -20, 0, 220, 110)},
        {"se far in locked stops at the minimum",
         Corner::SE,
         {-500, -500},
         true,
         itemAt("a", 0, 0, 16, 8)},
        {"se far in free", Corner::SE, {-500, -500}, false, itemAt("a", 0, 0, 8, 8)},
        {"nw far in free keeps se fixed",
         Corner::NW,
         {500, 500},
         false,
         itemAt("a", 192, 92, 8, 8)},
    };
    for (const auto& c : cases) {
        Doc board{QStringLiteral("Board")};
        board.setItems({pressed, itemAt("top", 0, 0)});
        board.select({"a"});
        ItemGesture gesture = ItemGesture::resize(pressed, c.corner);
        // A first update elsewhere: each one starts again from the box at the press.
        gesture.update(board, {37, -41}, !c.keepAspect);
        gesture.update(board, c.delta, c.keepAspect);
        EXPECT_EQ(board.items()[0], c.expected) << c.name;
        // Unlike a move, a resize leaves the stacking order alone.
        EXPECT_EQ(board.items()[1], itemAt("top", 0, 0)) << c.name << ": stays on top";
        gesture.finish(board, false);
        EXPECT_EQ(board.selection(), Selection({"a"})) << c.name;
        EXPECT_EQ(board.undoCount(), 1) << c.name;
        // One undo takes back both updates.
        board.undo();
        EXPECT_EQ(board.items()[0], pressed) << c.name;
    }
}

} // namespace
