#include "model/item_crop.h"

#include "model/item_box.h"
#include "model/item_resize.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis of the crop: where the shown part starts and how long it is, as fractions of the
// image's natural length, and the frame's length in world units.
struct Axis
{
    double start;
    double length;
    double frame;
    double natural;
    bool mirrored;

    // Image pixels per world unit.
    double scale() const { return length * natural / frame; }
    // The image's extent along the frame, from its edge at 0 to its other edge.
    double imageLow() const
    {
        const double before = mirrored ? 1 - start - length : start;
        return -before * natural / scale();
    }
    double imageHigh() const { return imageLow() + natural / scale(); }
    // The image pixel at a place along the frame.
    double pixelAt(double along) const
    {
        return mirrored ? (start + length) * natural - along * scale()
                        : start * natural + along * scale();
    }
};

// The frame's edges [low, high] along one axis after moving the chosen ones by `by`.
void moveEdges(const Axis& axis, bool low, bool high, double by, double& lowEdge, double& highEdge)
{
    const double least = std::min(MIN_ITEM_SIZE, axis.imageHigh() - axis.imageLow());
    lowEdge = 0;
    highEdge = axis.frame;
    if (low)
        lowEdge =
            std::max(axis.imageLow(), std::min(by, std::max(axis.imageLow(), highEdge - least)));
    if (high)
        highEdge = std::min(axis.imageHigh(),
                            std::max(axis.frame + by, std::min(axis.imageHigh(), lowEdge + least)));
}

// The crop of one axis for frame edges [low, high], settled within the image.
void cropBetween(const Axis& axis, double low, double high, double& start, double& length)
{
    const double a = axis.pixelAt(low) / axis.natural;
    const double b = axis.pixelAt(high) / axis.natural;
    start = std::clamp(std::min(a, b), 0.0, 1.0);
    length = std::min(std::abs(b - a), 1 - start);
}

} // namespace

QRectF imageInFrame(const Item& item, QSizeF natural)
{
    const Axis x{item.cropX, item.cropW, item.w, natural.width(), item.flipX};
    const Axis y{item.cropY, item.cropH, item.h, natural.height(), item.flipY};
    return QRectF(QPointF(x.imageLow(), y.imageLow()), QPointF(x.imageHigh(), y.imageHigh()));
}

Item movedCropEdges(const Item& orig, QSizeF natural, CropEdges edges, QPointF delta)
{
    if (!(natural.width() > 0) || !(natural.height() > 0) || !(orig.w > 0) || !(orig.h > 0))
        return orig;
    const Axis x{orig.cropX, orig.cropW, orig.w, natural.width(), orig.flipX};
    const Axis y{orig.cropY, orig.cropH, orig.h, natural.height(), orig.flipY};
    double left = 0, right = 0, top = 0, bottom = 0;
    moveEdges(x, edges.left, edges.right, delta.x(), left, right);
    moveEdges(y, edges.top, edges.bottom, delta.y(), top, bottom);
    Item cropped = orig;
    cropBetween(x, left, right, cropped.cropX, cropped.cropW);
    cropBetween(y, top, bottom, cropped.cropY, cropped.cropH);
    cropped.w = right - left;
    cropped.h = bottom - top;
    // The new frame's centre is where the moved part's centre was on the board; same rotation.
    const QPointF centre = itemFrame(orig).map(QPointF((left + right) / 2, (top + bottom) / 2));
    cropped.x = centre.x() - cropped.w / 2;
    cropped.y = centre.y() - cropped.h / 2;
    const bool sound = std::isfinite(cropped.x) && std::isfinite(cropped.y) && cropped.w > 0 &&
                       std::isfinite(cropped.w) && cropped.h > 0 && std::isfinite(cropped.h) &&
                       cropped.cropW > 0 && cropped.cropH > 0 && cropped.cropX < 1 &&
                       cropped.cropY < 1;
    return sound ? cropped : orig;
}
