/*
 * Scales an item's box by the zoom and then adds the view's offset to reach screen pixels; the
 * cutting and rounding steps expect a box that has passed the finite test.
 */
#include "drawing/screen_box.h"

#include "model/item_box.h"

#include <algorithm>
#include <cmath>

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
    // With bounds 0 to 100, a box from 120 to 150 becomes 100 to 100: no width, resting on the
    // edge.
    const double left = std::clamp(box.left(), bounds.left(), bounds.right());
    const double top = std::clamp(box.top(), bounds.top(), bounds.bottom());
    const double right = std::clamp(box.right(), bounds.left(), bounds.right());
    const double bottom = std::clamp(box.bottom(), bounds.top(), bounds.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF onWholePixels(const QRectF& box)
{
    // Halves go up below zero too, unlike std::round: -2.5 gives -2.
    const auto snap = [](double v) { return std::floor(v + 0.5); };
    return QRectF(QPointF(snap(box.left()), snap(box.top())),
                  QPointF(snap(box.right()), snap(box.bottom())));
}
