#include "drawing/shown_part.h"

#include "drawing/grey_pixels.h"

#include <algorithm>
#include <cmath>

ShownPart shownPartOf(const Item& item)
{
    return {.cropX = item.cropX,
            .cropY = item.cropY,
            .cropW = item.cropW,
            .cropH = item.cropH,
            .flipX = item.flipX,
            .flipY = item.flipY,
            .grey = item.grey};
}

bool isWhole(const ShownPart& part)
{
    return part == ShownPart();
}

QRect cropRect(const ShownPart& part, QSize image)
{
    const auto edges = [](double start, double length, int side) {
        const int first = std::clamp(int(std::lround(start * side)), 0, std::max(side - 1, 0));
        const int end = std::clamp(int(std::lround((start + length) * side)), first + 1, side);
        return std::pair(first, end);
    };
    const auto [left, right] = edges(part.cropX, part.cropW, image.width());
    const auto [top, bottom] = edges(part.cropY, part.cropH, image.height());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QImage shownCopy(const QImage& image, const ShownPart& part, QSize size)
{
    const bool cropped = part.cropX != 0 || part.cropY != 0 || part.cropW != 1 || part.cropH != 1;
    const QImage source = cropped ? image.copy(cropRect(part, image.size())) : image;
    QImage copy = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (part.flipX || part.flipY)
        copy = std::move(copy).mirrored(part.flipX, part.flipY);
    return part.grey ? greyImage(copy) : copy;
}
