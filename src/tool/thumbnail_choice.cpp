#include "tool/thumbnail_choice.h"

#include "ui/board/board_geometry.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

// Images are ranked by the area they cover, then taken greedily. The result has one entry per
// image, in the order of content.images, which index.places must share.
QList<bool> thumbnailImages(const ProjectIndex& index, const BoardFrame& frame, qint64 byteBudget)
{
    const ProjectContent& content = index.content;
    QHash<QString, qsizetype> imageOf;
    for (qsizetype i = 0; i < content.images.size(); ++i)
        imageOf.insert(content.images[i].id, i);

    const QRectF picture(QPointF(0, 0), QSizeF(frame.size));
    std::vector<double> covered(size_t(content.images.size()), 0.0);
    for (const Item& item : content.items) {
        const QRectF box = screenRect(item, frame.view);
        const auto image = imageOf.constFind(item.assetId);
        if (!isFinite(box) || image == imageOf.constEnd())
            continue;
        // Only the part inside the picture counts, and an image used by several items gets the sum
        // of their areas.
        const QRectF shown = onWholePixels(box).intersected(picture);
        covered[size_t(*image)] += shown.width() * shown.height();
    }

    std::vector<qsizetype> order(covered.size());
    std::iota(order.begin(), order.end(), 0);
    const auto length = [&](qsizetype image) { return index.places[image].length; };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (covered[size_t(a)] != covered[size_t(b)])
            return covered[size_t(a)] > covered[size_t(b)];
        return length(a) < length(b);
    });

    QList<bool> drawn(content.images.size(), false);
    qint64 left = byteBudget;
    for (const qsizetype image : order) {
        // The order is descending, so no later image covers anything either.
        if (covered[size_t(image)] <= 0)
            break;
        // An image too large is passed over, not the end: with 12 MiB left, lengths of 8, 6 and 3
        // take the first and third.
        if (length(image) <= left) {
            drawn[image] = true;
            left -= length(image);
        }
    }
    return drawn;
}
