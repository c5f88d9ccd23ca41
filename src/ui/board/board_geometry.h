// Pure geometry of the board view: the dot grid's spacing, resize and turn handles and their hit
// areas, and hit-testing of items, turned ones in their own frame. Free functions; UI thread.
#pragma once

#include "drawing/screen_box.h"
#include "model/item.h"
#include "model/item_resize.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <array>
#include <optional>

inline constexpr double DRAG_THRESHOLD = 3;
inline constexpr double HANDLE_SIZE = 11;
// How far a handle's outer edges reach beyond its item's corner.
inline constexpr double HANDLE_REACH = 6;
// How far from its item's corner, along each side, a turn handle reaches: it is the square of
// twice this side about the corner, outside the item and its resize handle.
inline constexpr double TURN_REACH = HANDLE_REACH + 10;

// The handle corners in drawing order.
inline constexpr std::array<Corner, 4> CORNERS = {Corner::NW, Corner::NE, Corner::SW, Corner::SE};

// Grid spacing in screen pixels: 32 times the zoom, doubled or halved into [16, 64].
double gridSpacing(double zoom);

// A handle's square on screen for an item box on screen.
QRectF handleRect(const QRectF& itemOnScreen, Corner corner);

// Maps an item's own frame in screen pixels, (0, 0) to (w, h) times the zoom upright, onto the
// board on screen: itemFrame() under the view.
QTransform screenFrame(const Item& item, const View& view);
// The item's own frame in screen pixels: the box that handles and outlines of a turned item are
// laid out in before screenFrame() turns them.
QRectF frameOnScreen(const Item& item, const View& view);

// What a press at a board point lands on: the topmost item whose turned box or handles contain it.
struct Hit
{
    qsizetype index = -1;
    std::optional<Corner> corner; // set when the press is on one of the item's handles
    bool turn = false;            // the handle is the corner's turn handle, not its resize one
};
Hit hitTest(const ItemList& items, const View& view, const QString& handlesFor, QPointF point);

// The resize cursor's slant for a corner of an item turned by `rotation` degrees: true for the
// one falling to the right (north-west to south-east), false for the rising one; none for a
// corner whose diagonal lies nearer the horizontal or the vertical, given as that axis.
enum class Slant { Falling, Rising, Horizontal, Vertical };
Slant cornerSlant(Corner corner, double rotation);
