/*
 * Packs the finite item boxes into a tree of bounding boxes once, in the constructor, and answers
 * rectangle queries by walking down only the nodes that meet the area. The tree has no pointers: a
 * node's children are found by multiplying its position by FANOUT, so the sorted order of
 * m_entries and the levels must never change after building. Results hold positions in the list
 * given at construction and mean nothing for another list. Items without a finite box bypass the
 * tree and join every result.
 */
#include "model/item_index.h"

#include "model/item_box.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Boxes per node: a node's boxes are checked together, and the tree of a million items is five
// levels deep.
constexpr std::size_t FANOUT = 16;

} // namespace

ItemIndex::ItemIndex(const ItemList& items) : m_size(items.size())
{
    m_entries.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRectF item = itemBox(items[i]);
        const Box box{std::min(item.left(), item.right()), std::min(item.top(), item.bottom()),
                      std::max(item.left(), item.right()), std::max(item.top(), item.bottom())};
        // An infinite or NaN edge would spoil the centres sorted on below and the bounds of every
        // node above it.
        if (std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
            std::isfinite(box.bottom))
            m_entries.push_back({box, i});
        else
            m_unbounded.push_back(i);
    }
    // Sort-tile-recursive packing: vertical slices by centre x, each slice sorted by centre y, so
    // that each run of FANOUT entries holds near neighbours.
    const auto centreX = [](const Entry& e) { return e.box.left / 2 + e.box.right / 2; };
    // Halving before adding keeps the centre finite where the sum of two huge edges would
    // overflow.
    const auto centreY = [](const Entry& e) { return e.box.top / 2 + e.box.bottom / 2; };
    std::sort(m_entries.begin(), m_entries.end(),
              [&](const Entry& a, const Entry& b) { return centreX(a) < centreX(b); });
    // Rounded up, so a part-filled leaf counts: 1000 entries give 63 leaves, 8 slices and 128
    // entries per slice, the last slice holding 104.
    const std::size_t leaves = (m_entries.size() + FANOUT - 1) / FANOUT;
    const auto slices = std::size_t(std::ceil(std::sqrt(double(leaves))));
    // A multiple of FANOUT, so that each slice starts on a leaf boundary and no leaf mixes two
    // slices.
    const std::size_t perSlice = std::max<std::size_t>(1, slices) * FANOUT;
    for (std::size_t start = 0; start < m_entries.size(); start += perSlice) {
        const auto end =
            m_entries.begin() + std::ptrdiff_t(std::min(start + perSlice, m_entries.size()));
        std::sort(m_entries.begin() + std::ptrdiff_t(start), end,
                  [&](const Entry& a, const Entry& b) { return centreY(a) < centreY(b); });
    }

    // Reads *first unconditionally, so the range must not be empty; both loops below start a run
    // only at an existing element.
    const auto bound = [](auto first, auto last, auto boxOf) {
        Box all = boxOf(*first);
        for (auto it = first + 1; it != last; ++it) {
            const Box& b = boxOf(*it);
            all = {std::min(all.left, b.left), std::min(all.top, b.top),
                   std::max(all.right, b.right), std::max(all.bottom, b.bottom)};
        }
        return all;
    };
    // Leaves m_levels without any level, which queryAtMost() checks before it subtracts one from
    // their number.
    if (m_entries.empty())
        return;
    std::vector<Box> level;
    for (std::size_t i = 0; i < m_entries.size(); i += FANOUT) {
        const auto first = m_entries.begin() + std::ptrdiff_t(i);
        const auto last =
            m_entries.begin() + std::ptrdiff_t(std::min(i + FANOUT, m_entries.size()));
        level.push_back(bound(first, last, [](const Entry& e) -> const Box& { return e.box; }));
    }
    m_levels.push_back(std::move(level));
    // For 1000 entries the 63 leaf boxes get one level of 4 above them, and building stops there.
    while (m_levels.back().size() > FANOUT) {
        const std::vector<Box>& below = m_levels.back();
        std::vector<Box> above;
        for (std::size_t i = 0; i < below.size(); i += FANOUT) {
            const auto first = below.begin() + std::ptrdiff_t(i);
            const auto last = below.begin() + std::ptrdiff_t(std::min(i + FANOUT, below.size()));
            above.push_back(bound(first, last, [](const Box& b) -> const Box& { return b; }));
        }
        // May move the level vectors, so `below` must not be used after this.
        m_levels.push_back(std::move(above));
    }
}

bool ItemIndex::meets(const Box& box, const Box& area)
{
    // Inclusive comparisons let touching edges meet, and let an area of no width or height still
    // find the boxes under it.
    return box.left <= area.right && area.left <= box.right && box.top <= area.bottom &&
           area.top <= box.bottom;
}

std::vector<qsizetype> ItemIndex::query(const QRectF& area) const
{
    // No count can exceed this limit, so the optional always holds a list.
    return *queryAtMost(area, std::numeric_limits<std::size_t>::max());
}

std::optional<std::vector<qsizetype>> ItemIndex::queryAtMost(const QRectF& rect,
                                                             std::size_t limit) const
{
    // meets() needs left <= right and top <= bottom, which a rectangle of negative size lacks.
    const QRectF normal = rect.normalized();
    const Box area{normal.left(), normal.top(), normal.right(), normal.bottom()};
    std::vector<qsizetype> found = m_unbounded;
    if (found.size() > limit)
        return std::nullopt;
    if (!m_levels.empty()) {
        // Depth first: (level, node) pairs whose boxes meet the area.
        std::vector<std::pair<std::size_t, std::size_t>> pending;
        const std::size_t top = m_levels.size() - 1;
        for (std::size_t i = 0; i < m_levels[top].size(); ++i)
            pending.emplace_back(top, i);
        while (!pending.empty()) {
            const auto [level, node] = pending.back();
            pending.pop_back();
            if (!meets(m_levels[level][node], area))
                continue;
            // Node 3 of level 0, for example, covers entries 48 to 63.
            const std::size_t first = node * FANOUT;
            if (level == 0) {
                const std::size_t last = std::min(first + FANOUT, m_entries.size());
                for (std::size_t i = first; i < last; ++i) {
                    if (meets(m_entries[i].box, area))
                        found.push_back(m_entries[i].index);
                }
                // Checked once per leaf, so `found` may briefly run past the limit by up to FANOUT
                // items, but such a list is never returned.
                if (found.size() > limit)
                    return std::nullopt;
            } else {
                const std::size_t last = std::min(first + FANOUT, m_levels[level - 1].size());
                for (std::size_t i = first; i < last; ++i)
                    pending.emplace_back(level - 1, i);
            }
        }
    }
    // Many items are put back in order by marking them, which costs one pass over the list
    // instead of a sort.
    if (found.size() > std::size_t(m_size) / 16) {
        // Each item sits in either m_entries or m_unbounded, once, so marking loses no duplicates.
        std::vector<bool> marked(static_cast<std::size_t>(m_size));
        for (const qsizetype index : found)
            marked[std::size_t(index)] = true;
        found.clear();
        for (qsizetype i = 0; i < m_size; ++i) {
            if (marked[std::size_t(i)])
                found.push_back(i);
        }
        return found;
    }
    std::sort(found.begin(), found.end());
    return found;
}
