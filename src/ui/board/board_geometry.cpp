#include "ui/board/board_geometry.h"

#include "model/item_box.h"

#include <algorithm>
#include <cmath>

double gridSpacing(double zoom)
{
    double s = 32 * zoom;
    // Written as a negation so that NaN is caught too. Zero, a negative or an infinite value would
    // keep a loop below from ending.
    if (!(s > 0) || !std::isfinite(s))
        return 32;
    // Zoom 0.1 gives 3.2, doubled to 25.6; zoom 3 gives 96, halved to 48.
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
    // For a right edge at 100 the handle spans 95 to 106: 5 px inside the box, 6 px outside.
    const double left = east ? box.right() + HANDLE_REACH - HANDLE_SIZE : box.left() - HANDLE_REACH;
    const double top = south ? box.bottom() + HANDLE_REACH - HANDLE_SIZE : box.top() - HANDLE_REACH;
    return QRectF(left, top, HANDLE_SIZE, HANDLE_SIZE);
}

QTransform screenFrame(const Item& item, const View& view)
{
    return QTransform::fromScale(1 / view.zoom, 1 / view.zoom) * itemFrame(item) *
           QTransform(view.zoom, 0, 0, view.zoom, view.x, view.y);
}

QRectF frameOnScreen(const Item& item, const View& view)
{
    return QRectF(0, 0, item.w * view.zoom, item.h * view.zoom);
}

namespace {

QPointF cornerOf(const QRectF& box, Corner corner)
{
    const bool east = corner == Corner::NE || corner == Corner::SE;
    const bool south = corner == Corner::SW || corner == Corner::SE;
    return QPointF(east ? box.right() : box.left(), south ? box.bottom() : box.top());
}

// The corner whose turn handle holds a point of the box's own frame: near the corner, outside the
// box and its resize handles.
std::optional<Corner> turnHandleAt(const QRectF& box, QPointF point)
{
    if (box.contains(point))
        return std::nullopt;
    for (const Corner corner : CORNERS) {
        if (handleRect(box, corner).contains(point))
            return std::nullopt;
    }
    for (const Corner corner : CORNERS) {
        const QPointF from = point - cornerOf(box, corner);
        if (std::abs(from.x()) <= TURN_REACH && std::abs(from.y()) <= TURN_REACH)
            return corner;
    }
    return std::nullopt;
}

// A press on the item's resize handles, then on its turn handles, in the frame of `box`.
std::optional<Hit> handleHit(qsizetype index, const QRectF& box, QPointF point)
{
    for (const Corner corner : CORNERS) {
        if (handleRect(box, corner).contains(point))
            return Hit{index, corner, false};
    }
    if (const std::optional<Corner> corner = turnHandleAt(box, point))
        return Hit{index, corner, true};
    return std::nullopt;
}

} // namespace

Hit hitTest(const ItemList& items, const View& view, const QString& handlesFor, QPointF point)
{
    // Top to bottom: an item covers the items below it, their outlines and their handles.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const Item& item = items[i];
        const QRectF box = screenRect(item, view);
        if (!isFinite(box))
            continue;
        const bool handles = !handlesFor.isEmpty() && item.id == handlesFor;
        if (item.rotation == 0) {
            if (handles) {
                if (const std::optional<Hit> hit = handleHit(i, box, point))
                    return *hit;
            }
            if (box.contains(point))
                return Hit{i, std::nullopt, false};
            continue;
        }
        // A turned item is hit in its own frame: the corners of its bounds that it leaves empty
        // show what lies below.
        if (handles) {
            const QPointF local = screenFrame(item, view).inverted().map(point);
            if (const std::optional<Hit> hit = handleHit(i, frameOnScreen(item, view), local))
                return *hit;
        }
        const QPointF world((point.x() - view.x) / view.zoom, (point.y() - view.y) / view.zoom);
        if (itemContains(item, world))
            return Hit{i, std::nullopt, false};
    }
    return Hit{};
}

Slant cornerSlant(Corner corner, double rotation)
{
    // The corner's diagonal on an upright item, in degrees clockwise from the x axis (y pointing
    // down), turned with the item and taken as a line (modulo 180).
    const double upright = corner == Corner::NW || corner == Corner::SE ? 45 : 135;
    const double turned = std::fmod(std::fmod(upright + rotation, 180) + 180, 180);
    const int step = int(std::floor(turned / 45 + 0.5)) % 4;
    constexpr std::array<Slant, 4> SLANTS = {Slant::Horizontal, Slant::Falling, Slant::Vertical,
                                             Slant::Rising};
    return SLANTS[std::size_t(step)];
}
