#include "model/history_stack.h"

#include <QRandomGenerator>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Edit = std::function<ItemList(const ItemList&)>;

// Twelve items i0..i11 on a diagonal over three assets whose id strings all items share.
ItemList board()
{
    const QString assets[] = {QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2")};
    ItemList items;
    for (int k = 0; k < 12; ++k)
        items.append(Item{QStringLiteral("i%1").arg(k), assets[k % 3], 10.0 * k, 5.0 * k, 10, 10});
    return items;
}

// Goes by position, not by id, so after a restack it picks other items: in i0 i2 i3 i5 i6 i8 i9
// i11 i1 i4 i7 i10 the positions 1, 4, 7 and 10 hold i2, i6, i11 and i7.
bool chosen(qsizetype k)
{
    return k % 3 == 1; // i1, i4, i7, i10
}

// Each item, or only the chosen ones, replaced by `change` of it, in place in the order.
Edit each(const std::function<Item(Item)>& change, bool all = true)
{
    // Captured by value because the returned Edit outlives `change`, which the callers below build
    // as a temporary in the argument list.
    return [=](const ItemList& items) {
        ItemList next;
        for (qsizetype k = 0; k < items.size(); ++k)
            next.append(all || chosen(k) ? change(items[k]) : items[k]);
        return next;
    };
}

Edit nudge(double dx, double dy, bool all = true)
{
    return each(
        [=](Item item) {
            item.x += dx;
            item.y += dy;
            return item;
        },
        all);
}

Edit withX(double x, bool all = true)
{
    return each(
        [=](Item item) {
            item.x = x;
            return item;
        },
        all);
}

// A quarter turn about the origin, as the board's turn does it: the box's centre turns and the
// rotation grows.
Edit turn(double degrees, bool all = true)
{
    return each(
        [=](Item item) {
            const double cx = item.x + item.w / 2;
            const double cy = item.y + item.h / 2;
            const bool back = degrees == 270;
            item.x = (back ? cy : -cy) - item.w / 2;
            item.y = (back ? -cx : cx) - item.h / 2;
            item.rotation = std::fmod(item.rotation + degrees, 360);
            return item;
        },
        all);
}

Edit withAssetId(const QString& assetId, bool all = true)
{
    return each(
        [=](Item item) {
            item.assetId = assetId;
            return item;
        },
        all);
}

Edit restack(bool chosenOnTop)
{
    // A stable split: both groups keep their own order, and the end of the list is the top. From
    // the plain board, true gives i0 i2 i3 i5 i6 i8 i9 i11 and then i1 i4 i7 i10.
    return [=](const ItemList& items) {
        ItemList picked, rest;
        for (qsizetype k = 0; k < items.size(); ++k)
            (chosen(k) ? picked : rest).append(items[k]);
        return chosenOnTop ? rest + picked : picked + rest;
    };
}

// Bit for bit, including the sign of zero and whether a string is null, and the rebuilt strings
// use the same data as the originals (implicitly shared, not copies).
void expectIdentical(const ItemList& rebuilt, const ItemList& original, const char* name)
{
    ASSERT_EQ(rebuilt.size(), original.size()) << name;
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (qsizetype k = 0; k < original.size(); ++k) {
        const Item& r = rebuilt[k];
        const Item& o = original[k];
        EXPECT_EQ(r.id, o.id) << name << " item " << k;
        EXPECT_EQ(r.assetId.isNull(), o.assetId.isNull()) << name << " item " << k;
        EXPECT_EQ(r.id.constData(), o.id.constData()) << name << " item " << k;
        EXPECT_EQ(r.assetId.constData(), o.assetId.constData()) << name << " item " << k;
        EXPECT_EQ(bits(r.x), bits(o.x)) << name << " item " << k << ": " << r.x << " vs " << o.x;
        EXPECT_EQ(bits(r.y), bits(o.y)) << name << " item " << k << ": " << r.y << " vs " << o.y;
        EXPECT_EQ(bits(r.w), bits(o.w)) << name << " item " << k;
        EXPECT_EQ(bits(r.h), bits(o.h)) << name << " item " << k;
        EXPECT_EQ(bits(r.rotation), bits(o.rotation)) << name << " item " << k;
        EXPECT_EQ(r, o) << name << " item " << k;
    }
}

const Edit deleteChosen = [](const ItemList& items) {
    ItemList kept;
    for (qsizetype k = 0; k < items.size(); ++k)
        if (!chosen(k))
            kept.append(items[k]);
    return kept;
};

// Grows the box around its centre: i1 goes from 10, 5 at 10 x 10 to 5, 0 at 20 x 20, and the
// centre stays at 15, 10. Position and size change together, so an offset alone cannot describe
// this edit.
const Edit resizeChosen = each(
    [](Item item) {
        item.x -= 5;
        item.y -= 5;
        item.w = 20;
        item.h = 20;
        return item;
    },
    false);

struct EditCase
{
    const char* name;
    Edit prepare; // brings the board into the state before the edit
    Edit edit;
    qsizetype literals;   // items of the older list the difference must hold whole
    qsizetype places = 0; // items of the older list it keeps only the position and rotation of
};

const Edit asIs = [](const ItemList& items) { return items; };

const EditCase EDITS[] = {
    {"nudge all", asIs, nudge(3, -2), 0},
    {"nudge some", asIs, nudge(-1, 7, false), 0},
    {"nudge by nothing", asIs, nudge(0, 0), 0},
    {"delete some", asIs, deleteChosen, 4},
    {"delete all", asIs, [](const ItemList&) { return ItemList(); }, 12},
    {"place on an empty board", [](const ItemList&) { return ItemList(); },
     [](const ItemList& items) { return items + board(); }, 0},
    {"place", asIs,
     [](const ItemList& items) {
         return items + ItemList{Item{"new", "a9", 1, 2, 3, 4}};
     },
     0},
    {"duplicate", asIs,
     [](const ItemList& items) {
         ItemList copies;
         for (qsizetype k = 0; k < items.size(); ++k)
             if (chosen(k))
                 copies.append(Item{items[k].id + "c", items[k].assetId, items[k].x + 24,
                                    items[k].y + 24, items[k].w, items[k].h});
         return items + copies;
     },
     0},
    {"bring to front", asIs, restack(true), 0},
    {"send to back", asIs, restack(false), 0},
    {"reverse", asIs,
     [](const ItemList& items) { return ItemList(items.crbegin(), items.crend()); }, 0},
    {"reset size", asIs, resizeChosen, 4},
    {"change asset", asIs, withAssetId("other", false), 4},
    // 0.1 + 0.2 - 0.2 is not 0.1, but the offset is taken as old - new and checked, so it moves.
    {"shift not undone by its negation", withX(0.1), nudge(0.2, 0), 0},
    // 0.1 + 1e16 is 1e16: the old position cannot be rebuilt from the new one, so it is kept.
    {"shift that loses the position", withX(0.1, false), nudge(1e16, 0), 0, 4},
    // Positions of every magnitude moved by a fraction: one offset does not fit all of them.
    {"fractional shift of scattered items",
     [](const ItemList& items) {
         ItemList spread;
         for (qsizetype k = 0; k < items.size(); ++k) {
             Item item = items[k];
             item.x = std::pow(10.0, double(k) - 4) + 0.3;
             item.y = -std::pow(7.0, double(k)) / 3;
             spread.append(item);
         }
         return spread;
     },
     nudge(0.1, 0.7), -1},
    // -0 + 0 is +0: a nudge by nothing still changes the bits of a negative zero.
    {"negative zero", withX(-0.0), nudge(0, 0), 0, 12},
    // A turn places each item anew and turns it; its old place is all the history keeps.
    {"turn all", asIs, turn(90), 0, 12},
    {"turn some", asIs, turn(270, false), 0, 4},
    {"turn back to upright", turn(90), turn(270), 0, 12},
    // A turn that also changes anything else keeps the items whole.
    {"turn and fade", asIs,
     each(
         [](Item item) {
             item = turn(90)({item}).front();
             item.opacity = 0.5;
             return item;
         },
         false),
     4},
    // Ids are unique on a real board; a repeated one costs compactness, never correctness.
    {"restack with a repeated id",
     [](const ItemList& items) {
         ItemList repeated = items;
         repeated[4].id = repeated[2].id;
         return repeated;
     },
     restack(true), -1},
    {"null asset id becomes empty", withAssetId(QString()), withAssetId(QLatin1String(""), false),
     4},
};

TEST(HistoryStack, EveryKindOfEditRebuildsTheOlderListExactly)
{
    for (const EditCase& c : EDITS) {
        const ItemList older = c.prepare(board());
        const ItemList newer = c.edit(older);
        HistoryStack stack;
        stack.push(older);
        stack.push(newer);
        ASSERT_EQ(stack.count(), 2) << c.name;
        if (c.literals >= 0) {
            EXPECT_EQ(stack.storedItemCount(), newer.size() + c.literals) << c.name;
            EXPECT_EQ(stack.storedPlaceCount(), c.places) << c.name;
        }
        expectIdentical(stack.at(0), older, c.name);
        expectIdentical(stack.at(1), newer, c.name);
        expectIdentical(stack.pop(), newer, c.name);
        expectIdentical(stack.at(0), older, c.name);
        expectIdentical(stack.pop(), older, c.name);
        EXPECT_TRUE(stack.isEmpty()) << c.name;
    }
}

// Pushes the list as it stands before each step, so a row adds two entries and the result of the
// last step is not pushed. Rows prepared by asIs push the same list twice in a row, which also
// covers a difference of nothing.
TEST(HistoryStack, AChainOfEveryEditRebuildsEachStep)
{
    ItemList list = board();
    QList<ItemList> pushed;
    HistoryStack stack;
    for (const EditCase& c : EDITS) {
        for (const Edit& step : {c.prepare, c.edit}) {
            pushed.append(list);
            stack.push(list);
            list = step(list);
        }
    }
    ASSERT_EQ(stack.count(), pushed.size());
    // Reads by index come before the pops that empty the stack. Even entries are states before a
    // prepare and odd ones before an edit, so a stride of 5 alternates between the two.
    for (qsizetype i = 0; i < pushed.size(); i += 5)
        expectIdentical(stack.at(i), pushed[i], "at");
    while (!pushed.isEmpty())
        expectIdentical(stack.pop(), pushed.takeLast(), "pop");
    EXPECT_TRUE(stack.isEmpty());
}

TEST(HistoryStack, NudgesOfAllItemsHoldOnlyTheNewestListWhole)
{
    HistoryStack stack;
    ItemList list = board();
    for (int i = 0; i < 50; ++i) {
        stack.push(list);
        list = nudge(1, 1)(list);
    }
    EXPECT_EQ(stack.count(), 50);
    // Twelve items for 50 entries, where whole snapshots would take 600. The size may be read
    // after the last nudge because a nudge keeps the number of items.
    EXPECT_EQ(stack.storedItemCount(), list.size());
}

TEST(HistoryStack, DroppingTheOldestKeepsTheRest)
{
    HistoryStack stack;
    QList<ItemList> pushed;
    ItemList list = board();
    for (int i = 0; i < 8; ++i) {
        pushed.append(list);
        stack.push(list);
        // Alternates restacks and shifts, so the entries that remain are joined by both kinds of
        // difference. From the fourth push on, each round drops one entry, five in all.
        list = (i % 2 ? nudge(i, 0) : restack(true))(list);
        while (stack.count() > 3) {
            stack.dropOldest();
            pushed.removeFirst();
        }
    }
    ASSERT_EQ(stack.count(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        expectIdentical(stack.at(i), pushed[i], "at");

    // Dropping the only entry must leave a stack that can be pushed to and popped from again.
    HistoryStack one;
    one.push(board());
    one.dropOldest();
    EXPECT_TRUE(one.isEmpty());
    EXPECT_EQ(one.count(), 0);
    one.push(list);
    expectIdentical(one.pop(), list, "after emptied");
}

// Random pushes, pops, drops and clears against a plain list of whole snapshots.
TEST(HistoryStack, InterleavedOperationsMatchWholeSnapshots)
{
    int placed = 0;
    const Edit place = [&](const ItemList& items) {
        return items + ItemList{Item{QStringLiteral("p%1").arg(++placed), "a0", 1, 2, 3, 4}};
    };
    const Edit edits[] = {
        nudge(1, 0),  nudge(0.1, -0.3, false), restack(false), deleteChosen, place,
        resizeChosen, turn(90, false)};
    QRandomGenerator random(7);
    HistoryStack stack;
    QList<ItemList> model;
    const ItemList start = board();
    ItemList list = start;
    for (int step = 0; step < 2000; ++step) {
        const int op = random.bounded(10);
        if (op < 5) {
            list = edits[random.bounded(int(std::size(edits)))](list);
            if (list.isEmpty())
                list = start;
            stack.push(list);
            model.append(list);
        } else if (op < 8 && !model.isEmpty()) {
            expectIdentical(stack.pop(), model.takeLast(), "pop");
            if (!model.isEmpty())
                list = model.last();
        } else if (op == 8 && !model.isEmpty()) {
            stack.dropOldest();
            model.removeFirst();
        } else if (random.bounded(20) == 0) {
            stack.clear();
            model.clear();
        }
        ASSERT_EQ(stack.count(), model.size()) << "step " << step;
    }
    for (qsizetype i = 0; i < model.size(); ++i)
        expectIdentical(stack.at(i), model[i], "final");
}

} // namespace
