/*
 * Makes the copy of an image that shows an item, in a fixed order: crop, scale, mirror, grey,
 * turn. The size asked for is that of the unturned picture, and a turned copy has bounds of its
 * own. shownCopySize computes those bounds and turnedCopy uses them for its canvas, so the
 * announced and the actual size agree.
 */
#include "drawing/shown_part.h"

#include "drawing/grey_pixels.h"
#include "model/item_box.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QImage turnedCopy(const QImage& image, double turn)
{
    const Item frame = turnedFrame(image.size(), turn);
    ShownPart part;
    part.turn = turn;
    QImage turned(shownCopySize(image.size(), part), QImage::Format_ARGB32_Premultiplied);
    if (turned.isNull())
        return turned;
    // A new QImage's pixels are undefined, and the turned picture can leave corners uncovered.
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The frame's transform applies first, then the shift to the middle: a 100 by 50 frame in a 52
    // by 102 copy moves by -24 and 26.
    painter.setWorldTransform(
        itemFrame(frame) *
        QTransform::fromTranslate((turned.width() - frame.w) / 2, (turned.height() - frame.h) / 2));
    painter.drawImage(QPointF(0, 0), image);
    return turned;
}

} // namespace

Item turnedFrame(QSize size, double turn)
{
    Item frame;
    frame.w = size.width();
    frame.h = size.height();
    frame.rotation = turn;
    return frame;
}

QSize shownCopySize(QSize size, const ShownPart& part)
{
    if (part.turn == 0)
        return size;
    const QRectF bounds = itemBox(turnedFrame(size, part.turn));
    return QSize(int(std::ceil(bounds.width())) + 2, int(std::ceil(bounds.height())) + 2);
}

ShownPart shownPartOf(const Item& item)
{
    return {.cropX = item.cropX,
            .cropY = item.cropY,
            .cropW = item.cropW,
            .cropH = item.cropH,
            .flipX = item.flipX,
            .flipY = item.flipY,
            .grey = item.grey,
            .turn = item.rotation};
}

bool isWhole(const ShownPart& part)
{
    return part == ShownPart();
}

QRect cropRect(const ShownPart& part, QSize image)
{
    const auto edges = [](double start, double length, int side) {
        // For a side of 10, start 0.25 and length 0.5 round 2.5 to 3 and 7.5 to 8, taking pixels 3
        // to 7. A start of 1 is held at 9, so one pixel remains.
        const int first = std::clamp(int(std::lround(start * side)), 0, std::max(side - 1, 0));
        const int end = std::clamp(int(std::lround((start + length) * side)), first + 1, side);
        return std::pair(first, end);
    };
    const auto [left, right] = edges(part.cropX, part.cropW, image.width());
    const auto [top, bottom] = edges(part.cropY, part.cropH, image.height());
    // QRect's bottom right corner is inclusive, while these edges end one past the last pixel.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QImage shownCopy(const QImage& image, const ShownPart& part, QSize size)
{
    const bool cropped = part.cropX != 0 || part.cropY != 0 || part.cropW != 1 || part.cropH != 1;
    const QImage source = cropped ? image.copy(cropRect(part, image.size())) : image;
    QImage copy = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Mirroring comes before the turn, so it follows the picture's own axes rather than the
    // screen's.
    if (part.flipX || part.flipY)
        copy = std::move(copy).mirrored(part.flipX, part.flipY);
    if (part.grey)
        copy = greyImage(copy);
    return part.turn == 0 ? copy : turnedCopy(copy, part.turn);
}
