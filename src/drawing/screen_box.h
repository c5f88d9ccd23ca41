// Where an item lies on screen under a view, and the rules that keep its box sound to draw: finite,
// cut to the board, on whole pixels. Free functions of values; any thread (the board view's UI
// thread, the tool's main thread).
#pragma once

#include "model/item.h"

#include <QRectF>

// An item's box (itemBox()) on screen under the view, with its width and height made
// non-negative.
QRectF screenRect(const Item& item, const View& view);
// Whether all four edges of a box are finite numbers; a box that is not is never drawn or hit.
bool isFinite(const QRectF& box);
// The part of a finite box within `bounds`, each edge clamped on its own, so that a box without
// width or height keeps its place.
QRectF cutTo(const QRectF& box, const QRectF& bounds);
// A finite box with each edge moved to the nearest whole pixel (halves upward): where an item's
// image, shadow, outline and handles are drawn, so that they all meet the same pixels.
QRectF onWholePixels(const QRectF& box);
