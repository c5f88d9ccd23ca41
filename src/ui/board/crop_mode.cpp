/*
 * Works out where the crop frame, its handles and the whole image lie on screen, and which edges a
 * point would grab. Everything is measured in the frame's own coordinates, already at screen size
 * with the top left corner at zero, and screenFrame maps between those and the screen. Hit testing
 * goes through the inverse, the outlines through the forward mapping.
 */
#include "ui/board/crop_mode.h"

#include "ui/board/board_geometry.h"

#include <cmath>

CropEdges cropEdgesAt(const Item& item, const View& view, QPointF point)
{
    const QRectF frame = frameOnScreen(item, view);
    const QPointF local = screenFrame(item, view).inverted().map(point);
    const bool alongX = local.x() >= -CROP_GRAB && local.x() <= frame.width() + CROP_GRAB;
    const bool alongY = local.y() >= -CROP_GRAB && local.y() <= frame.height() + CROP_GRAB;
    CropEdges edges;
    if (alongY) {
        const bool left = std::abs(local.x()) <= CROP_GRAB;
        const bool right = std::abs(local.x() - frame.width()) <= CROP_GRAB;
        const bool nearerLeft = local.x() < frame.width() / 2;
        // On a frame so narrow that both sides are in reach, only the nearer one is taken. With a
        // width of 6 and x at 2, left wins; at exactly 3, right does. A corner sets one edge from
        // each axis.
        edges.left = left && (!right || nearerLeft);
        edges.right = right && (!left || !nearerLeft);
    }
    if (alongX) {
        const bool top = std::abs(local.y()) <= CROP_GRAB;
        const bool bottom = std::abs(local.y() - frame.height()) <= CROP_GRAB;
        const bool nearerTop = local.y() < frame.height() / 2;
        edges.top = top && (!bottom || nearerTop);
        edges.bottom = bottom && (!top || !nearerTop);
    }
    return edges;
}

QPolygonF cropImageOnScreen(const Item& item, QSizeF natural, const View& view)
{
    const QRectF image = imageInFrame(item, natural);
    // screenFrame does not scale, so zoom is applied here: at zoom 2 an image at (-10, -5) starts
    // at (-20, -10).
    const QRectF scaled(image.topLeft() * view.zoom, image.size() * view.zoom);
    return screenFrame(item, view).map(QPolygonF(scaled));
}

QPolygonF cropFrameOnScreen(const Item& item, const View& view)
{
    return screenFrame(item, view).map(QPolygonF(frameOnScreen(item, view)));
}

std::vector<QRectF> cropHandles(const Item& item, const View& view)
{
    const QRectF frame = frameOnScreen(item, view);
    const double half = CROP_HANDLE / 2;
    // Corners clockwise from the top left, then edge middles clockwise from the top. The squares
    // are not yet mapped by screenFrame.
    const QPointF centres[] = {frame.topLeft(),
                               frame.topRight(),
                               frame.bottomRight(),
                               frame.bottomLeft(),
                               QPointF(frame.center().x(), frame.top()),
                               QPointF(frame.right(), frame.center().y()),
                               QPointF(frame.center().x(), frame.bottom()),
                               QPointF(frame.left(), frame.center().y())};
    std::vector<QRectF> handles;
    for (const QPointF& centre : centres)
        handles.emplace_back(centre.x() - half, centre.y() - half, CROP_HANDLE, CROP_HANDLE);
    return handles;
}
