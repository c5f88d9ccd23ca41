// A spatial index of a board's items: which items' boxes meet a rectangle of the board, without
// going over every item. Built from one item list (a packed R-tree: boxes sorted into runs of
// neighbours, runs into larger runs); a changed list needs a new index. Owned by whoever draws or
// hit-tests a board (the board view); UI thread, or any one thread at a time.
#pragma once

#include "model/item.h"

#include <QRectF>

#include <optional>
#include <vector>

class ItemIndex final
{
public:
    ItemIndex() = default;
    explicit ItemIndex(const ItemList& items);

    // The positions in the list of the items whose box (itemBox(), edges included) meets `area`,
    // in stacking order. An item whose box is not finite meets every area.
    std::vector<qsizetype> query(const QRectF& area) const;
    // The same, or none as soon as more than `limit` items are found: what is crowded is known
    // without going over all of it.
    std::optional<std::vector<qsizetype>> queryAtMost(const QRectF& area, std::size_t limit) const;
    qsizetype size() const { return m_size; }

private:
    struct Box
    {
        double left;
        double top;
        double right;
        double bottom;
    };
    struct Entry
    {
        Box box;
        qsizetype index;
    };

    static bool meets(const Box& box, const Box& area);

    qsizetype m_size = 0;
    // The items with finite boxes, neighbours next to each other.
    std::vector<Entry> m_entries;
    // m_levels[0][i] bounds entries [i * FANOUT, (i + 1) * FANOUT); m_levels[k][i] bounds boxes
    // [i * FANOUT, (i + 1) * FANOUT) of level k - 1. The last level has at most FANOUT boxes.
    std::vector<std::vector<Box>> m_levels;
    // Items whose box is not finite.
    std::vector<qsizetype> m_unbounded;
};
