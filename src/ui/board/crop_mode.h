// Crop mode's state and the pure geometry of its frame on screen: which edges a press grabs,
// where the handles and the whole image lie. The board view holds one while it crops an image;
// UI thread.
#pragma once

#include "model/item.h"
#include "model/item_crop.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// How far from the frame's edges, in screen pixels, a press grabs them.
inline constexpr double CROP_GRAB = 6;
// The side of the handles drawn on the frame's corners and the middles of its sides.
inline constexpr double CROP_HANDLE = 9;

// A drag of the frame's edges in progress.
struct CropDrag
{
    CropEdges edges;
    Item atPress;      // the item as the drag found it
    QPointF pressedAt; // the pointer at the press, world units
};

struct CropMode
{
    Item original;  // the item as it was when crop mode began
    Item shown;     // with the crop as it is now
    QSizeF natural; // the image's natural size
    std::optional<CropDrag> drag;
};

// The edges of the item's frame that a press at a board point grabs: those within CROP_GRAB
// pixels of it, along the edge or around its ends; of two opposite edges only the nearer one.
CropEdges cropEdgesAt(const Item& item, const View& view, QPointF point);
// The whole image on screen, a turned rectangle, and the frame within it.
QPolygonF cropImageOnScreen(const Item& item, QSizeF natural, const View& view);
QPolygonF cropFrameOnScreen(const Item& item, const View& view);
// The handles' squares in the item's own frame in screen pixels (see frameOnScreen()): corners
// first, then the middles of the sides.
std::vector<QRectF> cropHandles(const Item& item, const View& view);
