// Which images a thumbnail draws. A file manager asks for many thumbnails at once, each must cost a
// small part of reading its project, and decoding an image costs about as much as its stored bytes
// however small it is drawn (a JPEG is read whole even to an eighth of its size). So a thumbnail
// reads only the images that cover the most of it, within a budget of bytes; the items of the
// others show the board's placeholder. A free function; the tool's main thread.
#pragma once

#include "project/project_file.h"
#include "tool/board_frame.h"

#include <QList>

// The stored bytes a thumbnail reads at most: a few photos from a camera, read and decoded in a
// small part of the time the whole of a large project takes to read.
inline constexpr qint64 THUMBNAIL_BYTE_BUDGET = qint64(12) << 20;

// Per image of the content, whether the thumbnail in `frame` draws it: images are taken by the
// area their items cover in the thumbnail, largest first (the one with fewer bytes first among
// equals), each that still fits in the budget, until none does.
QList<bool> thumbnailImages(const ProjectIndex& index, const BoardFrame& frame, qint64 byteBudget);
