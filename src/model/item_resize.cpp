#include "model/item_resize.h"

#include "model/item_box.h"

#include <algorithm>
#include <cmath>

namespace {

// The box resized in its own frame, its corner opposite the dragged one kept where it was in that
// frame.
Item resizedUpright(const Item& orig, double sx, double sy, double dx, double dy, bool keepAspect)
{
    double w = std::max(MIN_ITEM_SIZE, orig.w + dx * sx);
    double h = std::max(MIN_ITEM_SIZE, orig.h + dy * sy);
    // A box without area has no aspect to keep.
    if (keepAspect && orig.w > 0 && orig.h > 0) {
        const double s = std::max(w / orig.w, h / orig.h);
        if (std::isfinite(orig.w * s) && std::isfinite(orig.h * s)) {
            w = std::max(MIN_ITEM_SIZE, orig.w * s);
            h = std::max(MIN_ITEM_SIZE, orig.h * s);
        }
    }
    Item resized = orig;
    resized.w = w;
    resized.h = h;
    resized.x = sx > 0 ? orig.x : orig.x + orig.w - w;
    resized.y = sy > 0 ? orig.y : orig.y + orig.h - h;
    return resized;
}

} // namespace

Item resizeRect(const Item& orig, Corner corner, double dx, double dy, bool keepAspect)
{
    const double sx = (corner == Corner::NE || corner == Corner::SE) ? 1 : -1;
    const double sy = (corner == Corner::SW || corner == Corner::SE) ? 1 : -1;
    Item resized;
    if (orig.rotation == 0) {
        resized = resizedUpright(orig, sx, sy, dx, dy, keepAspect);
    } else {
        // The pointer's travel along the item's own sides, then the box resized in that frame and
        // put back so that the opposite corner stays on the same board point: turning about the
        // new centre would otherwise carry it away.
        const QTransform frame = itemFrame(orig);
        const QPointF along = QTransform(frame.m11(), frame.m12(), frame.m21(), frame.m22(), 0, 0)
                                  .inverted()
                                  .map(QPointF(dx, dy));
        resized = resizedUpright(orig, sx, sy, along.x(), along.y(), keepAspect);
        const QPointF opposite(sx > 0 ? 0 : orig.w, sy > 0 ? 0 : orig.h);
        const QPointF pinned = frame.map(opposite);
        const QPointF now =
            itemFrame(resized).map(QPointF(sx > 0 ? 0 : resized.w, sy > 0 ? 0 : resized.h));
        resized.x += pinned.x() - now.x();
        resized.y += pinned.y() - now.y();
    }
    const bool finite = std::isfinite(resized.x) && std::isfinite(resized.y) &&
                        std::isfinite(resized.w) && std::isfinite(resized.h);
    return finite ? resized : orig;
}
