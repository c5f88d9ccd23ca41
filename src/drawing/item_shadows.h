// Soft drop shadows around the board's items: 2 px down, blurred over 10 px, in the palette's
// item-shadow colour, and none of it under the item's own box (an image's transparent parts show
// the board). Small shadows are made once per size and blitted whole; large ones are put
// together from corner pieces and repeated edge strips, and long thin ones from the two ends of a
// short one, so no frame blurs anything and what is kept never grows with the size of a box. A
// turned item's shadow is the shadow of its upright frame turned with it, still 2 px down the
// screen. Owned by the board view (and by each picture of olvarent-tool); the thread that paints.
#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>

class QPainter;

class ItemShadows final
{
public:
    static constexpr int BLUR = 10;
    static constexpr double DROP = 2;
    // Boxes up to this size on both sides get a shadow image made for their size; the shadow of
    // any longer box is put together from images that do not depend on its length.
    static constexpr int WHOLE_LIMIT = 160;

    // Draws the shadow of an item whose box on screen is `box`: finite, and small enough that its
    // pixels fit an int (the board cuts a box to what the screen shows first).
    void draw(QPainter& painter, const QRectF& box);
    // Draws the shadow of a turned item: `frame` maps its upright frame, (0, 0) to `size`, to the
    // screen (a turn, a uniform scale and a move, as itemFrameOnScreen() gives). Only what lies within
    // `bounds` on screen is drawn, and none of it under the turned frame.
    void drawTurned(QPainter& painter, const QTransform& frame, QSizeF size, const QRectF& bounds);
    // Forgets everything made for the previous colour.
    void setColour(const QColor& colour);
    // Bytes of the shadow images kept.
    qint64 heldBytes() const { return m_bytes; }

private:
    // The shadow of a box of this size; `hollow`: without any of it under the box.
    const QPixmap& wholeShadow(int width, int height, bool hollow = true);
    void drawThin(QPainter& painter, QPoint origin, int w, int h);
    // The middle line of the shadow of a box `thickness` across, repeated along the box.
    const QPixmap& middleStrip(int thickness, bool tall);
    void buildPieces();
    qint64 piecesBytes() const;

    struct TurnedKey
    {
        int width;
        int height;
        // The turn in millionths of a radian.
        qint64 turn;
        friend bool operator==(const TurnedKey&, const TurnedKey&) = default;
        friend size_t qHash(const TurnedKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.width, key.height, key.turn);
        }
    };
    struct TurnedShadow
    {
        QPixmap pixmap;
        // Where the turned frame's centre lies in it.
        QPoint centre;
    };
    // The shadow of a turned box of this size on screen, with the frame clipped out.
    const TurnedShadow& turnedShadow(QSizeF box, double turn, QSizeF reach);
    // Draws the shadow of a box of `box` screen pixels that `onScreen` turns and places, piece by
    // piece, within `bounds`.
    void drawTurnedShadow(QPainter& painter, const QTransform& onScreen, QSizeF box,
                          const QRectF& bounds);

    QColor m_colour;
    QHash<TurnedKey, TurnedShadow> m_turned;
    QHash<quint64, QPixmap> m_whole;
    QHash<quint64, QPixmap> m_middles;
    qint64 m_bytes = 0;
    // Pieces of a large shadow: the four corners and the four edges (as strips to repeat).
    std::array<QPixmap, 4> m_corners;
    std::array<QPixmap, 4> m_edges;
};
