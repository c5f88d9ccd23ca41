#include "tool/thumbnail_choice.h"

#include "ui/board/board_geometry.h"
#include "ui/board/item_drawing.h"
#include "workspace/decoded_image.h"
#include "workspace/exif_preview.h"
#include "workspace/image_levels.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// An image's natural size as stored, each side at least one pixel.
QSize naturalOf(const StoredImage& stored)
{
    const auto side = [](double length) {
        return length >= 1 ? int(std::min(std::round(length), 1e9)) : 1;
    };
    return {side(stored.width), side(stored.height)};
}

// Whether a preview of `preview` pixels gives a level at least as fine as the one wanted.
bool previewSuffices(QSize natural, QSize preview, int wanted)
{
    if (!preview.isValid())
        return false;
    const QSize level = levelSize(natural, wanted);
    return level.width() <= preview.width() && level.height() <= preview.height();
}

} // namespace

ThumbnailSources thumbnailSources(IndexedProject& project, const BoardFrame& frame,
                                  qint64 byteBudget)
{
    const ProjectIndex& index = project.index();
    const ProjectContent& content = index.content;
    QHash<QString, qsizetype> imageOf;
    for (qsizetype i = 0; i < content.images.size(); ++i)
        imageOf.insert(content.images[i].id, i);

    // Per image: the area its items cover in the thumbnail and the largest size one is drawn at.
    const QRectF picture(QPointF(0, 0), QSizeF(frame.size));
    std::vector<double> covered(size_t(content.images.size()), 0.0);
    std::vector<QSizeF> largest(size_t(content.images.size()));
    for (const Item& item : content.items) {
        const QRectF box = screenRect(item, frame.view);
        const auto image = imageOf.constFind(item.assetId);
        if (!isFinite(box) || image == imageOf.constEnd())
            continue;
        const QRectF shown = drawnBox(box, 1).intersected(picture);
        if (shown.isEmpty())
            continue;
        covered[size_t(*image)] += shown.width() * shown.height();
        largest[size_t(*image)] = largest[size_t(*image)].expandedTo(askedSize(box, 1));
    }

    ThumbnailSources sources;
    sources.drawn = QList<bool>(content.images.size(), false);
    qint64 headsLeft = PREVIEW_HEADS_BUDGET;
    for (qsizetype i = 0; i < content.images.size(); ++i) {
        if (covered[size_t(i)] <= 0)
            continue;
        ++sources.visible;
        const StoredImage& stored = content.images[i];
        if (stored.blob.type != QStringLiteral("image/jpeg") || headsLeft <= 0)
            continue;
        QByteArray head = project.imageHead(i, std::min(PREVIEW_HEAD, headsLeft));
        headsLeft -= head.size();
        const QSize natural = naturalOf(stored);
        if (previewSuffices(natural, imageHeaderSize(exifPreview(head)),
                            wantedLevel(natural, largest[size_t(i)]))) {
            sources.drawn[i] = true;
            sources.previews.insert(i, std::move(head));
        }
    }

    std::vector<qsizetype> order(covered.size());
    std::iota(order.begin(), order.end(), 0);
    const auto length = [&](qsizetype image) { return index.places[image].length; };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (covered[size_t(a)] != covered[size_t(b)])
            return covered[size_t(a)] > covered[size_t(b)];
        return length(a) < length(b);
    });
    qint64 left = byteBudget;
    for (const qsizetype image : order) {
        if (covered[size_t(image)] <= 0)
            break;
        if (!sources.drawn[image] && length(image) <= left) {
            sources.drawn[image] = true;
            left -= length(image);
        }
    }
    return sources;
}
