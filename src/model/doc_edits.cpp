// Content edits of a document: each is exactly one history step through edit().
#include "model/doc.h"
#include "model/ids.h"
#include "model/item_box.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Rejects zero, negative, infinite and NaN sides alike.
bool hasArea(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

} // namespace

// Lays the images out in one row centred on the target, appends them to the list as one history
// step and selects them.
void Doc::place(const QList<Asset>& assets, QPointF target, Viewport viewport)
{
    if (assets.isEmpty())
        return;
    const double z = m_view.zoom;
    // Dividing by the zoom turns screen pixels into world units: a viewport 1000 wide at zoom 2
    // allows 400 units per image, with gaps of 8.
    const double maxW = viewport.w * 0.8 / z;
    const double maxH = viewport.h * 0.8 / z;
    const double gap = 16 / z;

    struct Size
    {
        double w;
        double h;
    };
    QList<Size> sizes;
    sizes.reserve(assets.size());
    double rowWidth = gap * double(assets.size() - 1);
    for (const Asset& asset : assets) {
        // The 1.0 keeps small images from being enlarged. With limits of 400 by 300, a 1600 by 400
        // image gets min(1, 0.25, 0.75) = 0.25 and becomes 400 by 100.
        const double s = std::min({1.0, maxW / asset.width(), maxH / asset.height()});
        sizes.append({asset.width() * s, asset.height() * s});
        rowWidth += sizes.last().w;
    }

    ItemList added;
    added.reserve(assets.size());
    QList<QString> ids;
    // Left edge of the row. Widths 400 and 200 with a gap of 8 make 608, so around x = 0 the
    // images start at -304 and 104. Only the stored positions are rounded, not u itself, so
    // rounding errors do not add up along the row.
    double u = target.x() - rowWidth / 2;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        // The asset table is outside the history: undo takes the items away but leaves the assets,
        // so redo finds them again.
        addAsset(assets[i]);
        const Size size = sizes[i];
        added.append(Item{newId(), assets[i].id(), roundHalfUp(u),
                          roundHalfUp(target.y() - size.h / 2), size.w, size.h});
        ids.append(added.last().id);
        u += size.w + gap;
    }
    edit([&](const ItemList& items) { return items + added; });
    // Selected after the edit, so that listeners to the selection change find the new items
    // already in the list.
    select(ids);
}

void Doc::deleteSelected()
{
    if (m_selection.isEmpty())
        return;
    edit([this](const ItemList& items) {
        const SelectionIndex& selected = selectionIndex();
        ItemList kept;
        for (const Item& item : items) {
            if (!selected.contains(item.id))
                kept.append(item);
        }
        return kept;
    });
    // Cleared only after the edit, because the lambda above reads the selection to know what to
    // leave out.
    setSelection({});
}

void Doc::duplicateSelected()
{
    const ItemList originals = selectedItems();
    if (originals.isEmpty())
        return;
    // The shift is 24 screen pixels at any zoom, for example 12 world units at zoom 2.
    const double off = 24 / m_view.zoom;
    ItemList copies;
    copies.reserve(originals.size());
    QList<QString> ids;
    // A copy keeps every field of its original but the id and the position.
    for (const Item& item : originals) {
        Item copy = item;
        copy.id = newId();
        copy.x += off;
        copy.y += off;
        copies.append(std::move(copy));
        ids.append(copies.last().id);
    }
    // The copies go at the end of the list, in front of everything else, and keep the order their
    // originals had among themselves.
    edit([&](const ItemList& items) { return items + copies; });
    select(ids);
}

// Records a step whenever the selection is not empty, even if no item ends up different;
// changeEachSelected() is the variant that avoids this.
void Doc::editEachSelected(const std::function<Item(const Item&)>& change)
{
    if (m_selection.isEmpty())
        return;
    edit([&](const ItemList& items) {
        const SelectionIndex& selected = selectionIndex();
        ItemList next;
        next.reserve(items.size());
        for (const Item& item : items)
            next.append(selected.contains(item.id) ? change(item) : item);
        return next;
    });
}

void Doc::nudgeSelected(double dx, double dy)
{
    editEachSelected([=](const Item& item) {
        Item moved = item;
        moved.x += dx;
        moved.y += dy;
        return moved;
    });
}

std::vector<qsizetype> Doc::selectedPositions() const
{
    std::vector<qsizetype> positions;
    if (m_selection.isEmpty())
        return positions;
    const SelectionIndex& selected = selectionIndex();
    // Either count can be the smaller one, since the selection may hold ids that are not in the
    // list.
    positions.reserve(std::size_t(std::min(m_items.size(), m_selection.size())));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (selected.contains(m_items.at(i).id))
            positions.push_back(i);
    }
    return positions;
}

void Doc::changeEachSelected(const std::function<std::optional<Item>(const Item&)>& change)
{
    if (!m_selection.isEmpty())
        changeAt(selectedPositions(), change);
}

// Builds the new list beside the current one and goes through edit() only if an item really
// differs. Otherwise the undo and redo stacks and the modified flag stay untouched.
void Doc::changeAt(const std::vector<qsizetype>& positions,
                   const std::function<std::optional<Item>(const Item&)>& change)
{
    if (positions.empty())
        return;
    ItemList next;
    next.reserve(m_items.size());
    bool changed = false;
    auto position = positions.cbegin();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items.at(i);
        // One cursor runs along with the list, which is why the positions must increase: with {1,
        // 3} it waits at 1, then at 3, and a position lower than the one before it would stall it
        // for good.
        if (position != positions.cend() && *position == i) {
            ++position;
            std::optional<Item> edited = change(item);
            // An edit that returns an equal item counts as no change, so callers need not compare
            // for themselves.
            if (edited && !(*edited == item)) {
                next.append(std::move(*edited));
                changed = true;
                continue;
            }
        }
        next.append(item);
    }
    if (changed)
        edit([&](const ItemList&) { return next; });
}

void Doc::resetSize()
{
    // An image whose stored size is no size at all, or one that would move its item beyond the
    // finite numbers, leaves its item as it is rather than turning it into a box that cannot be
    // seen, grabbed or saved.
    changeEachSelected([this](const Item& item) -> std::optional<Item> {
        const auto it = m_assets.constFind(item.assetId);
        if (it == m_assets.constEnd() || !hasArea(it->width(), it->height()))
            return std::nullopt;
        // The crop values are fractions of the image: 800 wide with cropW 0.5 shows 400 units.
        const double w = it->width() * item.cropW;
        const double h = it->height() * item.cropH;
        // Checked again after the crop, since the product can be zero or not finite even when the
        // stored size is sound.
        if (!hasArea(w, h))
            return std::nullopt;
        Item sized = item;
        // Half the difference in width keeps the centre: an item at x = 100, 200 wide, that grows
        // to 400 moves to x = 0, and its centre stays at 200.
        sized.x = item.x + (item.w - w) / 2;
        sized.y = item.y + (item.h - h) / 2;
        sized.w = w;
        sized.h = h;
        if (!std::isfinite(sized.x) || !std::isfinite(sized.y))
            return std::nullopt;
        return sized;
    });
}

void Doc::turnSelected(double degrees)
{
    if (m_selection.isEmpty() || !std::isfinite(degrees))
        return;
    const std::vector<qsizetype> positions = selectedPositions();
    // Starting from inverted infinities lets the first box set all four edges. If no selected id
    // is in the list they remain, the pivot becomes NaN and the finite check below returns.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const qsizetype i : positions) {
        // Normalized so that left and top are the smaller edges even for a box with a negative
        // side.
        const QRectF box = itemBox(m_items.at(i)).normalized();
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    }
    QPointF pivot((left + right) / 2, (top + bottom) / 2);
    // One image turns about its own centre, as its box has it.
    if (positions.size() == 1) {
        const Item& item = m_items.at(positions.front());
        pivot = QPointF(item.x + item.w / 2, item.y + item.h / 2);
    }
    if (!std::isfinite(pivot.x()) || !std::isfinite(pivot.y()))
        return;
    // The pivot is fixed before any item changes, so the whole selection turns about the same
    // point.
    changeAt(positions, [&](const Item& item) { return turnedAbout(item, pivot, degrees); });
}

void Doc::mirrorSelected(Mirror axis)
{
    changeEachSelected([axis](const Item& item) { return mirrored(item, axis); });
}

void Doc::setOpacity(double opacity)
{
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(opacity))
        return;
    // Clamped before the conversion so the number fits an int: 1.7 gives 100 percent and 0.456
    // gives 46.
    const double value = opacityForPercent(int(std::round(std::clamp(opacity, 0.0, 1.0) * 100)));
    changeEachSelected([value](const Item& item) {
        Item faded = item;
        faded.opacity = value;
        return faded;
    });
}

void Doc::stepOpacity(int percent)
{
    changeEachSelected([percent](const Item& item) {
        Item faded = item;
        // Each item steps from its own opacity, so differences within the selection remain until a
        // limit is reached.
        faded.opacity = opacityForPercent(opacityPercent(item) + percent);
        return faded;
    });
}

void Doc::setGrey(bool grey)
{
    changeEachSelected([grey](const Item& item) {
        Item shown = item;
        shown.grey = grey;
        return shown;
    });
}

void Doc::resetCrop()
{
    changeEachSelected([](const Item& item) { return uncropped(item); });
}

void Doc::resetImage()
{
    changeEachSelected([](const Item& item) { return plainImage(item); });
}

bool Doc::selectedAllGrey() const
{
    if (m_selection.isEmpty())
        return false;
    const SelectionIndex& selected = selectionIndex();
    bool any = false;
    for (const Item& item : m_items) {
        if (!selected.contains(item.id))
            continue;
        if (!item.grey)
            return false;
        // Stays false when none of the selected ids is in the list, so that case does not count as
        // all grey.
        any = true;
    }
    return any;
}

void Doc::restackSelected(bool selectedOnTop)
{
    if (m_selection.isEmpty())
        return;
    edit([&](const ItemList& items) {
        const SelectionIndex& index = selectionIndex();
        ItemList selected;
        ItemList rest;
        for (const Item& item : items)
            (index.contains(item.id) ? selected : rest).append(item);
        return selectedOnTop ? rest + selected : selected + rest;
    });
}

void Doc::bringToFront()
{
    restackSelected(true);
}

void Doc::sendToBack()
{
    restackSelected(false);
}
