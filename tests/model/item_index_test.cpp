/*
 * Holds ItemIndex to a plain scan over the same items: for each area both must give the same
 * positions in the same order. The boards range from empty and regular to random and numerically
 * extreme, and are queried with fixed areas first. A second pass puts random areas on another
 * scattered board. Randomness is seeded, so a failure can be repeated.
 */
#include "model/item_index.h"

#include <QRandomGenerator>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// What the index must answer: every item whose box, edges included, meets the area, in order.
std::vector<qsizetype> scan(const ItemList& items, const QRectF& rect)
{
    // Turns an area of negative size the right way round: 4000 with a width of -300 becomes 3700
    // to 4000.
    const QRectF area = rect.normalized();
    std::vector<qsizetype> found;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // Item sizes may be negative as well: 10 with a width of -5 covers 5 to 10.
        const double left = std::min(it.x, it.x + it.w);
        const double right = std::max(it.x, it.x + it.w);
        const double top = std::min(it.y, it.y + it.h);
        const double bottom = std::max(it.y, it.y + it.h);
        const bool finite = std::isfinite(left) && std::isfinite(right) && std::isfinite(top) &&
                            std::isfinite(bottom);
        // A box with an edge that is not finite belongs to each answer, wherever the area is. The
        // comparisons are written out because QRectF::intersects rejects rectangles that only
        // touch or have no size.
        if (!finite || (left <= area.right() && area.left() <= right && top <= area.bottom() &&
                        area.top() <= bottom))
            found.push_back(i);
    }
    return found;
}

ItemList grid(int count, int columns, double size, double gap)
{
    ItemList items;
    // Fills row by row; the integer division gives the row. With 120 columns and a pitch of 64 +
    // 8, item 121 lies at 72, 72, exactly under one of the fixed areas.
    for (int i = 0; i < count; ++i)
        items.append(Item{QString::number(i), "a", (i % columns) * (size + gap),
                          (i / columns) * (size + gap), size, size});
    return items;
}

ItemList scattered(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    ItemList items;
    for (int i = 0; i < count; ++i) {
        // Drawn before the other values because the height is derived from it. Braces evaluate
        // their values from left to right, so one seed gives one board.
        const double w = 1 + random.bounded(400.0);
        items.append(Item{QString::number(i), "a", random.bounded(20000.0) - 10000,
                          random.bounded(20000.0) - 10000, w, w * (0.2 + random.bounded(2.0))});
    }
    // Stacked copies, a huge backdrop and a long thin line over the rest.
    items.append(Item{"same1", "a", 0, 0, 50, 50});
    items.append(Item{"same2", "a", 0, 0, 50, 50});
    items.append(Item{"backdrop", "a", -1e6, -1e6, 2e6, 2e6});
    items.append(Item{"line", "a", -9000, 3, 18000, 1e-9});
    return items;
}

TEST(ItemIndex, FindsWhatAScanOfEveryItemFinds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double big = std::numeric_limits<double>::max();
    // "over" has finite members, but its right edge, big + big, overflows to infinity. "tiny" is
    // too small to change 3 when added to it, so its box is a single point.
    ItemList odd = {Item{"neg", "a", 10, 10, -5, -5}, Item{"inf", "a", inf, 0, 1, 1},
                    Item{"over", "a", big, 0, big, 1}, Item{"tiny", "a", 3, 3, 1e-300, 1e-300},
                    Item{"far", "a", -1e300, 1e300, 1, 1}};
    const struct
    {
        const char* name;
        ItemList items;
    } boards[] = {
        {"empty", {}},
        {"one", grid(1, 1, 64, 8)},
        {"grid of 10,000", grid(10000, 120, 64, 8)},
        {"scattered", scattered(5000, 7)},
        {"odd boxes", odd},
    };
    // The right and bottom edges of the last area are -inf + inf, which is NaN. Comparisons with
    // NaN are false, so there the scan finds only boxes that are not finite.
    const QRectF areas[] = {
        QRectF(0, 0, 1920, 1080),     QRectF(-50, -50, 10, 10),     QRectF(72, 72, 64, 64),
        QRectF(136, 136, 0, 0), // edges that only touch
        QRectF(4000, 100, -300, 500), QRectF(-1e7, -1e7, 2e7, 2e7), QRectF(5, 5, 0.5, 0.5),
        QRectF(3, 3, 0, 0),           QRectF(-1e300, 1e300, 1, 1),  QRectF(-inf, -inf, inf, inf),
    };
    for (const auto& board : boards) {
        const ItemIndex index(board.items);
        EXPECT_EQ(index.size(), board.items.size()) << board.name;
        for (const QRectF& area : areas) {
            const std::vector<qsizetype> all = scan(board.items, area);
            EXPECT_EQ(index.query(area), all)
                << board.name << " in " << area.x() << ", " << area.y() << ", " << area.width()
                << " x " << area.height();
            // A limit of as many as there are answers all; one fewer answers nothing.
            EXPECT_EQ(index.queryAtMost(area, all.size()), all) << board.name;
            // With no hits, size() - 1 would wrap round to the largest unsigned value.
            if (!all.empty()) {
                EXPECT_EQ(index.queryAtMost(area, all.size() - 1), std::nullopt) << board.name;
            }
        }
    }
    // Random areas over the scattered board, small and large.
    const ItemList items = scattered(5000, 11);
    const ItemIndex index(items);
    QRandomGenerator random(3);
    for (int i = 0; i < 200; ++i) {
        // Odd rounds use sides below 500 and even ones below 20000, so answers range from a few
        // items to a large part of the board.
        const double side = i % 2 ? random.bounded(500.0) : random.bounded(20000.0);
        const QRectF area(random.bounded(24000.0) - 12000, random.bounded(24000.0) - 12000, side,
                          side * random.bounded(2.0));
        ASSERT_EQ(index.query(area), scan(items, area)) << "random area " << i;
    }
}

} // namespace
