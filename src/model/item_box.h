// Where an item lies on the board: the one rule of an item's box that the spatial index, fitting,
// hit testing, repaint areas and culling follow, and the frame a turned item is drawn and hit in.
// Free functions of the board model; any thread.
#pragma once

#include "model/item.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

// The item's box as stored, before turning: the frame its shown part fills.
inline QRectF unturnedBox(const Item& item)
{
    return QRectF(item.x, item.y, item.w, item.h);
}

// The cosine and sine of a clockwise turn by `degrees` on a board whose y axis points down. Quarter
// turns are exact, so a box turned by them keeps whole numbers whole.
struct Turn
{
    double cosine = 1;
    double sine = 0;
};

inline Turn turnBy(double degrees)
{
    if (degrees == 0)
        return {1, 0};
    if (degrees == 90)
        return {0, 1};
    if (degrees == 180)
        return {-1, 0};
    if (degrees == 270)
        return {0, -1};
    const double radians = degrees * (std::numbers::pi / 180);
    return {std::cos(radians), std::sin(radians)};
}

// An offset from a point, turned clockwise about it.
inline QPointF turnedOffset(QPointF offset, const Turn& turn)
{
    return QPointF(turn.cosine * offset.x() - turn.sine * offset.y(),
                   turn.sine * offset.x() + turn.cosine * offset.y());
}

// Maps the item's own frame, (0, 0) to (w, h) upright, onto the board: turned clockwise by its
// rotation about the box's centre.
inline QTransform itemFrame(const Item& item)
{
    const double cx = item.x + item.w / 2;
    const double cy = item.y + item.h / 2;
    const auto [cosine, sine] = turnBy(item.rotation);
    // board = centre + R * (local - half size).
    const double hx = item.w / 2;
    const double hy = item.h / 2;
    return QTransform(cosine, sine, -sine, cosine, cx - cosine * hx + sine * hy,
                      cy - sine * hx - cosine * hy);
}

// The item's four corners on the board, in the order of its own frame's top-left, top-right,
// bottom-right and bottom-left.
inline std::array<QPointF, 4> itemCorners(const Item& item)
{
    if (item.rotation == 0)
        return {QPointF(item.x, item.y), QPointF(item.x + item.w, item.y),
                QPointF(item.x + item.w, item.y + item.h), QPointF(item.x, item.y + item.h)};
    const QTransform frame = itemFrame(item);
    return {frame.map(QPointF(0, 0)), frame.map(QPointF(item.w, 0)),
            frame.map(QPointF(item.w, item.h)), frame.map(QPointF(0, item.h))};
}

// The board rectangle an item covers, in world units: the bounds of its turned box. Not
// normalised: an upright item's right edge is x + w and its bottom edge y + h, exactly as those
// sums come out.
inline QRectF itemBox(const Item& item)
{
    if (item.rotation == 0)
        return unturnedBox(item);
    const auto corners = itemCorners(item);
    double left = corners[0].x();
    double right = left;
    double top = corners[0].y();
    double bottom = top;
    for (const QPointF& corner : corners) {
        left = std::min(left, corner.x());
        right = std::max(right, corner.x());
        top = std::min(top, corner.y());
        bottom = std::max(bottom, corner.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The point of the item's own frame (see itemFrame()) at a board point.
inline QPointF toItemFrame(const Item& item, QPointF board)
{
    if (item.rotation == 0)
        return board - QPointF(item.x, item.y);
    return itemFrame(item).inverted().map(board);
}

// Whether a board point lies on the item's turned box, edges included.
inline bool itemContains(const Item& item, QPointF board)
{
    if (item.rotation == 0)
        return unturnedBox(item).normalized().contains(board);
    const QPointF local = toItemFrame(item, board);
    return local.x() >= 0 && local.x() <= item.w && local.y() >= 0 && local.y() <= item.h;
}
