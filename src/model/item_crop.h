// The rule of cropping an item by moving the edges of its shown part over its image, in world
// units: the image keeps its place and scale on the board while its frame moves over it. Free
// functions of the board model; used on the UI thread by the board's crop mode.
#pragma once

#include "model/item.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The edges of the shown part that a crop drag moves, named in the item's own frame.
struct CropEdges
{
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;

    bool any() const { return left || top || right || bottom; }
    friend bool operator==(const CropEdges&, const CropEdges&) = default;
};

// Where the whole image lies in the item's own frame (see itemFrame()), mirroring included, for an
// image of that natural size; the frame (0, 0) to (w, h) is the shown part within it.
QRectF imageInFrame(const Item& item, QSizeF natural);

// The item with the chosen edges of its shown part moved by `delta`, world units along its own
// frame: each edge stays within the image, and the shown part keeps at least MIN_ITEM_SIZE a side
// (or the image's side where the image is smaller on the board). The frame and the crop change
// together, so every image pixel stays where it was on the board. An item whose image has no size,
// or whose result would leave the finite numbers, stays as it was.
Item movedCropEdges(const Item& orig, QSizeF natural, CropEdges edges, QPointF delta);
