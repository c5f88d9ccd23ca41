// View geometry of a document: screen/world mapping, zooming and fitting. None of it is a history
// step or changes the modified flag.
#include "model/doc.h"
#include "model/ids.h"
#include "model/item_box.h"

#include <algorithm>
#include <cmath>
#include <limits>

QPointF Doc::toWorld(QPointF screen) const
{
    return {(screen.x() - m_view.x) / m_view.zoom, (screen.y() - m_view.y) / m_view.zoom};
}

void Doc::zoomAt(double factor, QPointF point)
{
    const double z0 = m_view.zoom;
    const double z1 = clamp(z0 * factor, MIN_ZOOM, MAX_ZOOM);
    const double r = z1 / z0;
    const double x = point.x() - (point.x() - m_view.x) * r;
    const double y = point.y() - (point.y() - m_view.y) * r;
    // From a zoom so small that the step overflows (a file may store any zoom above 0), the world's
    // origin comes to the point instead of to infinity.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        setView({point.x(), point.y(), z1});
        return;
    }
    setView({x, y, z1});
}

void Doc::setZoom(double zoom, Viewport viewport)
{
    zoomAt(zoom / m_view.zoom, QPointF(viewport.w / 2.0, viewport.h / 2.0));
}

void Doc::fit(Viewport viewport, bool selectionOnly)
{
    const ItemList chosen = selectionOnly ? selectedItems() : ItemList{};
    const ItemList& set = chosen.isEmpty() ? m_items : chosen;
    if (set.isEmpty()) {
        setView({viewport.w / 2.0, viewport.h / 2.0, 1});
        return;
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (const Item& item : set) {
        const QRectF box = itemBox(item);
        minX = std::min(minX, box.left());
        minY = std::min(minY, box.top());
        maxX = std::max(maxX, box.right());
        maxY = std::max(maxY, box.bottom());
    }
    const double extentX = (maxX - minX == 0) ? 1 : maxX - minX;
    const double extentY = (maxY - minY == 0) ? 1 : maxY - minY;
    const double zoom = clamp(
        std::min((viewport.w - 2 * FIT_MARGIN) / extentX, (viewport.h - 2 * FIT_MARGIN) / extentY),
        MIN_ZOOM, FIT_MAX_ZOOM);
    // Halves first: the sum of two far-out coordinates can overflow where their mean cannot.
    setView({viewport.w / 2.0 - (minX / 2 + maxX / 2) * zoom,
             viewport.h / 2.0 - (minY / 2 + maxY / 2) * zoom, zoom});
}
