/*
 * Draws the logo as vector shapes in a fixed 1024-unit square, so one description serves every
 * size. The painter's transform maps that square to the target, and the shapes go down back to
 * front, each covering what lies beneath. The pixmap function renders this drawing at device
 * resolution, and the icon function collects several such pixmaps.
 */
#include "ui/shell/app_logo.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

constexpr qreal VIEW_BOX = 1024;

// Without an outline colour the default is invalid and no pen is used. An outline is centred on
// the edge: width 24 reaches 12 units outside the shape.
void drawShape(QPainter& painter, const QPainterPath& shape, QColor fill, QColor outline = {},
               qreal outlineWidth = 0)
{
    painter.setBrush(fill);
    if (outline.isValid())
        painter.setPen(QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        painter.setPen(Qt::NoPen);
    painter.drawPath(shape);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

void paintLogo(QPainter& painter, const QRectF& target)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / VIEW_BOX, target.height() / VIEW_BOX);

    const QColor green(0x74c7a5);
    // The tile.
    drawShape(painter, roundedRect(QRectF(48, 48, 928, 928), 200), QColor(0x232323));
    // The back picture, turned 8 degrees counter-clockwise about its centre.
    {
        painter.save();
        // Rotation turns about the origin, so the rectangle's centre is moved there and back: 176
        // + 520 / 2 = 436, 232 + 400 / 2 = 432.
        painter.translate(436, 432);
        painter.rotate(-8);
        painter.translate(-436, -432);
        drawShape(painter, roundedRect(QRectF(176, 232, 520, 400), 40), QColor(0x3c3c3c),
                  QColor(0x5a5a5a), 24);
        painter.restore();
    }
    // The front picture.
    drawShape(painter, roundedRect(QRectF(328, 372, 520, 420), 40), QColor(0x2b2b2b), green, 32);
    // The sun.
    {
        QPainterPath sun;
        sun.addEllipse(QPointF(460, 500), 48, 48);
        drawShape(painter, sun, green);
    }
    // The mountains.
    {
        QPainterPath mountains;
        mountains.addPolygon(
            QPolygonF({{360, 760}, {520, 590}, {620, 690}, {700, 610}, {816, 760}}));
        mountains.closeSubpath();
        drawShape(painter, mountains, green);
    }
    painter.restore();
}

QPixmap logoPixmap(int side, qreal dpr)
{
    const int pixels = qMax(1, qRound(side * dpr));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paintLogo(painter, QRectF(0, 0, pixels, pixels));
    }
    // Set only after painting, which works in raw pixels; set earlier, a ratio of 2 would draw the
    // logo at twice the intended size.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QIcon appIcon()
{
    QIcon icon;
    for (const int side : std::array{16, 24, 32, 48, 64, 256})
        icon.addPixmap(logoPixmap(side));
    return icon;
}
