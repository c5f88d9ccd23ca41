#include "tool/board_frame.h"

#include "drawing/screen_box.h"
#include "model/app_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The window's first size: the shape of a board with nothing on it.
constexpr double EMPTY_WIDTH = 1280;
constexpr double EMPTY_HEIGHT = 800;

// The items' bounding box in board units.
struct Extent
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

std::optional<Extent> extentOf(const ItemList& items)
{
    if (items.isEmpty())
        return std::nullopt;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double left = inf, top = inf, right = -inf, bottom = -inf;
    for (const Item& item : items) {
        const QRectF box = screenRect(item, View{});
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    }
    const Extent extent{left, top, right - left, bottom - top};
    if (!std::isfinite(extent.width) || !std::isfinite(extent.height))
        throw AppError(QStringLiteral("The board reaches too far to be drawn."));
    return extent;
}

int marginFor(double longSide)
{
    return int(std::lround(longSide / 40));
}

// Whole pixels for a length that may be anything a double holds; the limits are checked first. A
// length a rounding error above a whole number is that number.
QSize checkedSize(double width, double height)
{
    constexpr double slack = 1e-6;
    const double w = std::max(1.0, std::ceil(width - slack));
    const double h = std::max(1.0, std::ceil(height - slack));
    if (!(w <= MOST_PICTURE_SIDE && h <= MOST_PICTURE_SIDE &&
          w * h <= double(MOST_PICTURE_PIXELS))) {
        throw AppError(QStringLiteral("The picture would be %1 x %2 pixels; it may have at most "
                                      "%3 pixels a side and %4 million pixels.")
                           .arg(QString::number(w, 'g', 12), QString::number(h, 'g', 12))
                           .arg(MOST_PICTURE_SIDE)
                           .arg(MOST_PICTURE_PIXELS / 1000000));
    }
    return {int(w), int(h)};
}

// The frame of the extent drawn at `zoom` with `margin` pixels all round.
BoardFrame framed(const Extent& extent, double zoom, int margin)
{
    BoardFrame frame;
    frame.size = checkedSize(extent.width * zoom + 2 * margin, extent.height * zoom + 2 * margin);
    frame.view = {margin - extent.left * zoom, margin - extent.top * zoom, zoom};
    return frame;
}

// A zoom that makes `length` board units `pixels` long; a board without length keeps its size.
double zoomFor(double pixels, double length)
{
    return length > 0 ? pixels / length : 1;
}

} // namespace

BoardFrame frameForWidth(const ItemList& items, int width)
{
    const std::optional<Extent> extent = extentOf(items);
    if (!extent)
        return {checkedSize(width, width * EMPTY_HEIGHT / EMPTY_WIDTH), View{}};
    const int margin = marginFor(width);
    const double zoom = zoomFor(std::max(1, width - 2 * margin), extent->width);
    BoardFrame frame = framed(*extent, zoom, margin);
    frame.size.setWidth(width);
    return frame;
}

BoardFrame frameForScale(const ItemList& items, double scale)
{
    const std::optional<Extent> extent = extentOf(items);
    if (!extent)
        return {checkedSize(EMPTY_WIDTH * scale, EMPTY_HEIGHT * scale), View{}};
    const double longSide = std::max(extent->width, extent->height) * scale;
    // The margin of a picture too large to be drawn does not matter: the size check refuses it.
    return framed(*extent, scale, marginFor(std::min(longSide, double(MOST_PICTURE_SIDE))));
}

BoardFrame frameForThumbnail(const ItemList& items, int size)
{
    const std::optional<Extent> extent = extentOf(items);
    if (!extent)
        return {checkedSize(size, size * EMPTY_HEIGHT / EMPTY_WIDTH), View{}};
    const int margin = marginFor(size);
    const double zoom = std::min(
        1.0, zoomFor(std::max(1, size - 2 * margin), std::max(extent->width, extent->height)));
    return framed(*extent, zoom, margin);
}
