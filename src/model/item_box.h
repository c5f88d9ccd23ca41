// Where an item lies on the board: the one rule of an item's box that the spatial index, fitting,
// hit testing, repaint areas and culling follow. Free function of the board model; any thread.
#pragma once

#include "model/item.h"

#include <QRectF>

// The board rectangle an item covers, in world units. Not normalised: its right edge is x + w and
// its bottom edge y + h, exactly as those sums come out.
inline QRectF itemBox(const Item& item)
{
    return QRectF(item.x, item.y, item.w, item.h);
}
