#include "ui/shell/icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtMath>

namespace {

// The stroke attributes sit on a group around the drawing so that every element inherits them;
// an element may still override one (a filled dot, for instance).
QByteArray svgDocument(const QString& svgBody, const QColor& colour, const IconGeometry& geometry)
{
    const QString box = QString::number(geometry.viewBox);
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %1\">"
                          "<g fill=\"none\" stroke=\"%2\" stroke-opacity=\"%3\" stroke-width=\"%4\""
                          " stroke-linecap=\"round\" stroke-linejoin=\"round\">%5</g></svg>")
        .arg(box, colour.name(QColor::HexRgb), QString::number(colour.alphaF()),
             QString::number(geometry.lineWidth), svgBody)
        .toUtf8();
}

} // namespace

QPixmap strokedIcon(const QString& svgBody, const QColor& colour, qreal dpr,
                    const IconGeometry& geometry)
{
    // Buttons repaint on every hover change; rendering the SVG each time is wasted work.
    const QString key = QStringLiteral("olvarent-icon|%1|%2|%3|%4|%5|%6")
                            .arg(svgBody, QString::number(colour.rgba(), 16), QString::number(dpr),
                                 QString::number(geometry.viewBox), QString::number(geometry.px),
                                 QString::number(geometry.lineWidth));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const int side = qMax(1, qCeil(geometry.px * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QSvgRenderer renderer(svgDocument(svgBody, colour, geometry));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
