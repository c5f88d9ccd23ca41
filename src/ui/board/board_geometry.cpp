#include "ui/board/board_geometry.h"

#include "model/item_box.h"

#include <algorithm>
#include <cmath>

double gridSpacing(double zoom)
{
    double s = 32 * zoom;
    if (!(s > 0) || !std::isfinite(s))
        return 32;
    while (s < 16)
        s *= 2;
    while (s > 64)
        s /= 2;
    return s;
}

QRectF screenRect(const Item& item, const View& view)
{
    const QRectF box = itemBox(item);
    return QRectF(box.x() * view.zoom + view.x, box.y() * view.zoom + view.y,
                  box.width() * view.zoom, box.height() * view.zoom)
        .normalized();
}

bool isFinite(const QRectF& box)
{
    return std::isfinite(box.left()) && std::isfinite(box.top()) && std::isfinite(box.right()) &&
           std::isfinite(box.bottom());
}

QRectF cutTo(const QRectF& box, const QRectF& bounds)
{
    const double left = std::clamp(box.left(), bounds.left(), bounds.right());
    const double top = std::clamp(box.top(), bounds.top(), bounds.bottom());
    const double right = std::clamp(box.right(), bounds.left(), bounds.right());
    const double bottom = std::clamp(box.bottom(), bounds.top(), bounds.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF onWholePixels(const QRectF& box)
{
    const auto snap = [](double v) { return std::floor(v + 0.5); };
    return QRectF(QPointF(snap(box.left()), snap(box.top())),
                  QPointF(snap(box.right()), snap(box.bottom())));
}

QRectF handleRect(const QRectF& box, Corner corner)
{
    const bool east = corner == Corner::NE || corner == Corner::SE;
    const bool south = corner == Corner::SW || corner == Corner::SE;
    const double left = east ? box.right() + HANDLE_REACH - HANDLE_SIZE : box.left() - HANDLE_REACH;
    const double top = south ? box.bottom() + HANDLE_REACH - HANDLE_SIZE : box.top() - HANDLE_REACH;
    return QRectF(left, top, HANDLE_SIZE, HANDLE_SIZE);
}

Hit hitTest(const ItemList& items, const View& view, const QString& handlesFor, QPointF point)
{
    // Top to bottom: an item covers the items below it, their outlines and their handles.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const QRectF box = screenRect(items[i], view);
        if (!isFinite(box))
            continue;
        if (!handlesFor.isEmpty() && items[i].id == handlesFor) {
            for (const Corner corner : CORNERS) {
                if (handleRect(box, corner).contains(point))
                    return Hit{i, corner};
            }
        }
        if (box.contains(point))
            return Hit{i, std::nullopt};
    }
    return Hit{};
}
