#include "model/item_edits.h"

#include "model/item_box.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

bool finite(const Item& item)
{
    return std::isfinite(item.x) && std::isfinite(item.y) && std::isfinite(item.w) &&
           std::isfinite(item.h);
}

} // namespace

double normalisedRotation(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    double turned = std::fmod(degrees, 360.0);
    if (turned < 0)
        turned += 360;
    // A tiny negative angle comes round to 360 itself; and -0 is stored as 0.
    if (turned >= 360 || turned == 0)
        turned = 0;
    return turned;
}

std::optional<Item> turnedAbout(const Item& item, QPointF pivot, double degrees)
{
    const double angle = normalisedRotation(degrees);
    const double dx = item.x + item.w / 2 - pivot.x();
    const double dy = item.y + item.h / 2 - pivot.y();
    const QPointF offset = turnedOffset(QPointF(dx, dy), turnBy(angle));
    Item result = item;
    // About its own centre the box stays where it is: its position is not worked out again from
    // a centre that may not come out exact.
    if (dx != 0 || dy != 0) {
        result.x = pivot.x() + offset.x() - item.w / 2;
        result.y = pivot.y() + offset.y() - item.h / 2;
    }
    result.rotation = normalisedRotation(item.rotation + degrees);
    if (!finite(result))
        return std::nullopt;
    return result;
}

Item mirrored(const Item& item, Mirror axis)
{
    Item flipped = item;
    if (axis == Mirror::Horizontally)
        flipped.flipX = !item.flipX;
    else
        flipped.flipY = !item.flipY;
    flipped.rotation = normalisedRotation(360 - item.rotation);
    return flipped;
}

int opacityPercent(const Item& item)
{
    const double percent = std::round(item.opacity * 100);
    if (!std::isfinite(percent))
        return MAX_OPACITY_PERCENT;
    return int(std::clamp(percent, double(MIN_OPACITY_PERCENT), double(MAX_OPACITY_PERCENT)));
}

double opacityForPercent(int percent)
{
    return std::clamp(percent, MIN_OPACITY_PERCENT, MAX_OPACITY_PERCENT) / 100.0;
}

std::optional<Item> uncropped(const Item& item)
{
    if (item.cropX == 0 && item.cropY == 0 && item.cropW == 1 && item.cropH == 1)
        return item;
    // The whole image at the scale the box shows its part at, and where the box's own frame puts
    // the image's corner: the crop is measured on the image as stored, and a mirrored box shows
    // it the other way round.
    const double wholeW = item.w / item.cropW;
    const double wholeH = item.h / item.cropH;
    const double left = (item.flipX ? 1 - item.cropX - item.cropW : item.cropX) * wholeW;
    const double top = (item.flipY ? 1 - item.cropY - item.cropH : item.cropY) * wholeH;
    Item whole = item;
    whole.w = wholeW;
    whole.h = wholeH;
    whole.cropX = 0;
    whole.cropY = 0;
    whole.cropW = 1;
    whole.cropH = 1;
    if (item.rotation == 0) {
        whole.x = item.x - left;
        whole.y = item.y - top;
    } else {
        const QPointF centre = itemFrame(item).map(QPointF(wholeW / 2 - left, wholeH / 2 - top));
        whole.x = centre.x() - wholeW / 2;
        whole.y = centre.y() - wholeH / 2;
    }
    if (!finite(whole) || whole.w <= 0 || whole.h <= 0)
        return std::nullopt;
    return whole;
}

Item plainImage(const Item& item)
{
    Item plain = uncropped(item).value_or(item);
    plain.rotation = 0;
    plain.flipX = false;
    plain.flipY = false;
    plain.opacity = 1;
    plain.grey = false;
    return plain;
}
