// Which images a thumbnail draws and how, and the thumbnail's picture. A file manager asks for
// many thumbnails at once, each must cost a small part of what its images cost to show whole:
// every image with an item in the thumbnail is drawn, each decoded only to the level its items
// need there. A camera's JPEG carries a preview in its EXIF block, at its start: the decode reads
// that head first and, where the preview is at least as large as the image's items, draws the
// image from it and reads no more; other images are read whole, one by one while they decode, and
// decoded reduced (a JPEG to an eighth of its size through its DCT). A plain result and free
// functions; the tool's main thread, the decodes on the global thread pool.
#pragma once

#include "tool/board_frame.h"
#include "tool/indexed_project.h"

#include <QImage>
#include <QList>

// Decoded pixels a thumbnail holds at once: a 4096-pixel thumbnail covered by items, each held at
// its level, which is at most twice its size each way. A board whose items need more is drawn in
// runs of items, which costs time rather than memory.
inline constexpr qint64 THUMBNAIL_DECODED_BUDGET = qint64(256) << 20;

struct ThumbnailSources
{
    // Per image of the content, whether an item of it shows in the thumbnail, so that it is drawn.
    QList<bool> drawn;
    // How many images show in the thumbnail at all.
    qsizetype visible = 0;
};

// The images that show in the thumbnail in `frame`: those with an item whose box there (at least
// a device pixel each way, as thin items are drawn) lies on the thumbnail.
ThumbnailSources thumbnailSources(const ProjectContent& content, const BoardFrame& frame);

struct ThumbnailPicture
{
    // Premultiplied 32-bit pixels on a transparent background.
    QImage image;
    // Per image of the content, whether the picture shows its pixels.
    QList<bool> drawn;
    // How many images show in the thumbnail.
    qsizetype visible = 0;
};

// The thumbnail of a project in `frame`, in the palette in force. Throws AppError as
// drawBoardPicture does.
ThumbnailPicture drawThumbnail(IndexedProject& project, const BoardFrame& frame);
