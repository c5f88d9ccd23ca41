// Which images a thumbnail draws and from what. A file manager asks for many thumbnails at once,
// each must cost a small part of reading its project, and decoding an image costs about as much
// as its stored bytes however small it is drawn (a JPEG is read whole even to an eighth of its
// size). A camera's JPEG carries a preview in its EXIF block, at its start: where that preview is
// at least as large as the image's items are in the thumbnail, the image is drawn from it and only
// the head of its bytes is read. The other images are read whole, those that cover the most of the
// thumbnail first, within a budget of bytes; the items of the rest show the board's placeholder.
// A free function; the tool's main thread.
#pragma once

#include "tool/board_frame.h"
#include "tool/indexed_project.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// The stored bytes a thumbnail reads whole at most: a few photos from a camera, read and decoded
// in a small part of the time the whole of a large project takes to read.
inline constexpr qint64 THUMBNAIL_BYTE_BUDGET = qint64(12) << 20;
// The most bytes read at the start of an image to find its preview: an EXIF block is at most
// 64 KiB, and only a JFIF marker comes before it.
inline constexpr qint64 PREVIEW_HEAD = qint64(68) << 10;
// The most of those heads a thumbnail reads.
inline constexpr qint64 PREVIEW_HEADS_BUDGET = qint64(32) << 20;

struct ThumbnailSources
{
    // Per image of the content, whether the thumbnail draws it.
    QList<bool> drawn;
    // Per image drawn from its preview, the head of its bytes that holds the preview.
    QHash<qsizetype, QByteArray> previews;
    // How many images show in the thumbnail at all.
    qsizetype visible = 0;
};

// The images the thumbnail in `frame` draws: every visible JPEG whose preview is large enough
// (looked for in that order, within the heads' budget), then by the area their items cover in the
// thumbnail, largest first (the one with fewer bytes first among equals), each that still fits in
// the budget, until none does. Throws AppError as reading the project does.
ThumbnailSources thumbnailSources(IndexedProject& project, const BoardFrame& frame,
                                  qint64 byteBudget);
