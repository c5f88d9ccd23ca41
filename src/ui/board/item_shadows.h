// Soft drop shadows under the board's items: 2 px down, blurred over 10 px, in the palette's
// item-shadow colour. Small shadows are made once per size and blitted whole; large ones are put
// together from corner pieces and repeated edge strips, so no frame blurs or scales anything.
// Owned by the board view; UI thread.
#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRectF>

#include <array>

class QPainter;

class ItemShadows final
{
public:
    static constexpr int BLUR = 10;
    static constexpr double DROP = 2;

    // Draws the shadow of an item whose box on screen is `box`.
    void draw(QPainter& painter, const QRectF& box);
    // Forgets everything made for the previous colour.
    void setColour(const QColor& colour);

private:
    const QPixmap& wholeShadow(int width, int height);
    void buildPieces();

    QColor m_colour;
    QHash<quint64, QPixmap> m_whole;
    // Pieces of a large shadow: the four corners and the four edges (as strips to repeat).
    std::array<QPixmap, 4> m_corners;
    std::array<QPixmap, 4> m_edges;
};
