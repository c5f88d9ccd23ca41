// The picture of a whole board that render and thumbnail draw: its size in pixels and the view that
// puts every item inside it, with a margin all round for the shadows. Plain values and free
// functions; the tool's main thread.
#pragma once

#include "model/item.h"

#include <QSize>

inline constexpr int MOST_PICTURE_SIDE = 16384;
inline constexpr qint64 MOST_PICTURE_PIXELS = 64'000'000;

struct BoardFrame
{
    QSize size;
    View view;
};

// Each frame is the items' bounding box and a margin of a fortieth of the length asked for (the
// width, the thumbnail's size, or the longer side of the box at the scale); an empty board is
// drawn in the window's shape. A picture that would be larger than the limits
// above, or a board that reaches beyond what numbers can measure, throws AppError with the reason.

// The board drawn `width` pixels wide, as high as its items need.
BoardFrame frameForWidth(const ItemList& items, int width);
// The board drawn at `scale` pixels per board unit.
BoardFrame frameForScale(const ItemList& items, double scale);
// The board fitted into `size` x `size` pixels, never drawn larger than at its own size.
BoardFrame frameForThumbnail(const ItemList& items, int size);
