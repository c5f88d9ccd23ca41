#include "drawing/image_as_shown.h"

#include "drawing/grey_pixels.h"
#include "drawing/shown_part.h"
#include "model/item_box.h"

#include <QPainter>

#include <cmath>

QSize asShownSize(QSize image, const Item& item)
{
    const QRect crop = cropRect(shownPartOf(item), image);
    if (item.rotation == 0)
        return crop.size();
    const QRectF bounds = itemBox(turnedFrame(crop.size(), item.rotation));
    // A quarter turn is exact; any other leaves a rounding to cut off before the edge is rounded
    // up.
    const auto side = [](double length) { return std::max(1, int(std::ceil(length - 1e-6))); };
    return QSize(side(bounds.width()), side(bounds.height()));
}

QImage imageAsShown(const QImage& image, const Item& item)
{
    const ShownPart part = shownPartOf(item);
    const QRect crop = cropRect(part, image.size());
    QImage shown(asShownSize(image.size(), item), QImage::Format_ARGB32_Premultiplied);
    if (shown.isNull())
        return shown;
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setOpacity(item.opacity);
    const QTransform mirror(part.flipX ? -1 : 1, 0, 0, part.flipY ? -1 : 1,
                            part.flipX ? crop.width() : 0, part.flipY ? crop.height() : 0);
    if (item.rotation == 0) {
        painter.setWorldTransform(mirror);
    } else {
        const Item frame = turnedFrame(crop.size(), item.rotation);
        const QRectF bounds = itemBox(frame);
        // The turned frame's bounds centred in the picture, which the rounding up may widen.
        const QPointF offset((shown.width() - bounds.width()) / 2 - bounds.left(),
                             (shown.height() - bounds.height()) / 2 - bounds.top());
        // A quarter turn puts every pixel on a pixel: copied as it is. Any other is resampled.
        const bool quarter = std::fmod(item.rotation, 90) == 0;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !quarter);
        painter.setRenderHint(QPainter::Antialiasing, !quarter);
        painter.setWorldTransform(mirror * itemFrame(frame) *
                                  QTransform::fromTranslate(offset.x(), offset.y()));
    }
    painter.drawImage(QRectF(0, 0, crop.width(), crop.height()), image, QRectF(crop));
    painter.end();
    if (part.grey)
        makeGrey(shown);
    return shown;
}
