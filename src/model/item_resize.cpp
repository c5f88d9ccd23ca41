/*
 * Works out an item's new box from its box at the press and the total travel: first the size, then
 * the position that keeps the opposite corner in place.
 */
#include "model/item_resize.h"

#include <algorithm>
#include <cmath>

Item resizeRect(const Item& orig, Corner corner, double dx, double dy, bool keepAspect)
{
    const double sx = (corner == Corner::NE || corner == Corner::SE) ? 1 : -1;
    const double sy = (corner == Corner::SW || corner == Corner::SE) ? 1 : -1;
    double w = std::max(MIN_ITEM_SIZE, orig.w + dx * sx);
    double h = std::max(MIN_ITEM_SIZE, orig.h + dy * sy);
    // A box without area has no aspect to keep.
    if (keepAspect && orig.w > 0 && orig.h > 0) {
        // 100 x 50 dragged to 150 x 60 gives max(1.5, 1.2), so 150 x 75.
        const double s = std::max(w / orig.w, h / orig.h);
        if (std::isfinite(orig.w * s) && std::isfinite(orig.h * s)) {
            w = std::max(MIN_ITEM_SIZE, orig.w * s);
            h = std::max(MIN_ITEM_SIZE, orig.h * s);
        }
    }
    Item resized = orig;
    resized.w = w;
    resized.h = h;
    // Uses the size after the minimum: x 0, w 20 dragged right by 15 gives w 8 and x 12, with the
    // right edge still at 20.
    resized.x = sx > 0 ? orig.x : orig.x + orig.w - w;
    resized.y = sy > 0 ? orig.y : orig.y + orig.h - h;
    const bool finite = std::isfinite(resized.x) && std::isfinite(resized.y) &&
                        std::isfinite(resized.w) && std::isfinite(resized.h);
    return finite ? resized : orig;
}
