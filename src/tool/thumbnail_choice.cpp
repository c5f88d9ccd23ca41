/*
 * Works out which of a project's images show in a thumbnail and draws the thumbnail from those.
 * thumbnailSources marks and counts the images by their items; drawThumbnail passes the marks to
 * drawBoardPicture with a pixel budget and leave to use previews, and returns the count with the
 * picture.
 */
#include "tool/thumbnail_choice.h"

#include "drawing/item_drawing.h"
#include "drawing/screen_box.h"
#include "tool/board_picture.h"

#include <QHash>

ThumbnailSources thumbnailSources(const ProjectContent& content, const BoardFrame& frame)
{
    QHash<QString, qsizetype> imageOf;
    for (qsizetype i = 0; i < content.images.size(); ++i)
        imageOf.insert(content.images[i].id, i);

    const QRectF picture(QPointF(0, 0), QSizeF(frame.size));
    ThumbnailSources sources;
    sources.drawn = QList<bool>(content.images.size(), false);
    for (const Item& item : content.items) {
        const QRectF box = screenRect(item, frame.view);
        const auto image = imageOf.constFind(item.assetId);
        // Items with a box that is not finite or an asset not among the images are passed over,
        // and an image already marked is not counted again: three visible items of one image add 1
        // to `visible`.
        if (!isFinite(box) || image == imageOf.constEnd() || sources.drawn[*image])
            continue;
        if (drawnBox(box, 1).intersects(picture)) {
            sources.drawn[*image] = true;
            ++sources.visible;
        }
    }
    return sources;
}

ThumbnailPicture drawThumbnail(IndexedProject& project, const BoardFrame& frame)
{
    ThumbnailSources sources = thumbnailSources(project.index().content, frame);
    ThumbnailPicture thumbnail;
    thumbnail.visible = sources.visible;
    thumbnail.image = drawBoardPicture(project,
                                       {.frame = frame,
                                        .transparent = true,
                                        .drawn = std::move(sources.drawn),
                                        .decodedBudget = THUMBNAIL_DECODED_BUDGET,
                                        .fromPreviews = true},
                                       &thumbnail.drawn);
    return thumbnail;
}
