// Pure geometry of the board view: the dot grid's spacing, resize handles and their hit areas,
// and hit-testing of items. Free functions; UI thread.
#pragma once

#include "drawing/screen_box.h"
#include "model/item.h"
#include "model/item_resize.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

inline constexpr double DRAG_THRESHOLD = 3;
inline constexpr double HANDLE_SIZE = 11;
// How far a handle's outer edges reach beyond its item's corner.
inline constexpr double HANDLE_REACH = 6;

// The handle corners in drawing order.
inline constexpr std::array<Corner, 4> CORNERS = {Corner::NW, Corner::NE, Corner::SW, Corner::SE};

// Grid spacing in screen pixels: 32 times the zoom, doubled or halved into [16, 64].
double gridSpacing(double zoom);

// A handle's square on screen for an item box on screen.
QRectF handleRect(const QRectF& itemOnScreen, Corner corner);

// What a press at a board point lands on: the topmost item whose box or handles contain it.
struct Hit
{
    qsizetype index = -1;
    std::optional<Corner> corner; // set when the press is on one of the item's handles
};
Hit hitTest(const ItemList& items, const View& view, const QString& handlesFor, QPointF point);
