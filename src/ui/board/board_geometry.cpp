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
