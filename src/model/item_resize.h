// The rule of resizing an item from one of its corners, in world units. Free function of the
// board model; used on the UI thread by pointer gestures and by the board's handles.
#pragma once

#include "model/item.h"

inline constexpr double MIN_ITEM_SIZE = 8;

enum class Corner { NW, NE, SW, SE };

// The new box of an item resized from its state at the press by a world delta at a corner; the
// opposite corner stays fixed on the board. With keepAspect the axis that grew more (or shrank
// less) sets the scale, unless that scale would leave the finite numbers. Sizes never fall below
// MIN_ITEM_SIZE; a box that would reach beyond the finite numbers stays as it was. A turned item
// is resized in its own frame: the delta is taken along its turned sides, and its corners are
// named as in that frame.
Item resizeRect(const Item& orig, Corner corner, double dx, double dy, bool keepAspect);
