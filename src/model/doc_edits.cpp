// Content edits of a document: each is exactly one history step through edit().
#include "model/doc.h"
#include "model/ids.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool hasArea(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

} // namespace

void Doc::place(const QList<Asset>& assets, QPointF target, Viewport viewport)
{
    if (assets.isEmpty())
        return;
    const double z = m_view.zoom;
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
        const double s = std::min({1.0, maxW / asset.width(), maxH / asset.height()});
        sizes.append({asset.width() * s, asset.height() * s});
        rowWidth += sizes.last().w;
    }

    ItemList added;
    added.reserve(assets.size());
    QList<QString> ids;
    double u = target.x() - rowWidth / 2;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        addAsset(assets[i]);
        const Size size = sizes[i];
        added.append(Item{newId(), assets[i].id(), roundHalfUp(u),
                          roundHalfUp(target.y() - size.h / 2), size.w, size.h});
        ids.append(added.last().id);
        u += size.w + gap;
    }
    edit([&](const ItemList& items) { return items + added; });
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
    setSelection({});
}

void Doc::duplicateSelected()
{
    const ItemList originals = selectedItems();
    if (originals.isEmpty())
        return;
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
    edit([&](const ItemList& items) { return items + copies; });
    select(ids);
}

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

void Doc::resetSize()
{
    // An image whose stored size is no size at all, or one that would move its item beyond the
    // finite numbers, leaves its item as it is rather than turning it into a box that cannot be
    // seen, grabbed or saved.
    const auto resized = [this](const Item& item) -> std::optional<Item> {
        const auto it = m_assets.constFind(item.assetId);
        if (it == m_assets.constEnd() || !hasArea(it->width(), it->height()))
            return std::nullopt;
        Item sized = item;
        sized.x = item.x + (item.w - it->width()) / 2;
        sized.y = item.y + (item.h - it->height()) / 2;
        sized.w = it->width();
        sized.h = it->height();
        if (!std::isfinite(sized.x) || !std::isfinite(sized.y))
            return std::nullopt;
        return sized;
    };
    const ItemList selected = selectedItems();
    if (std::none_of(selected.cbegin(), selected.cend(),
                     [&](const Item& item) { return resized(item).has_value(); }))
        return;
    editEachSelected([&](const Item& item) { return resized(item).value_or(item); });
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
