// Stroked line icons: an SVG drawing (its inner elements) rendered with Qt Svg in one colour, with
// rounded line ends and corners and no fill. Free functions; UI thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// How an icon's drawing maps to pixels: the side of its square view box (0 0 side side), the side
// in device-independent pixels it is drawn at, and the line width in view-box units. The defaults
// are the toolbar's: view box 0 0 16 16 drawn at 16 x 16 px, lines 1.3 units wide.
struct IconGeometry
{
    qreal viewBox = 16;
    int px = 16;
    qreal lineWidth = 1.3;
};

// The drawing `svgBody` (inner SVG elements such as `<path d="M3.5 8h9"/>`, without the <svg>
// element) stroked in `colour` (its alpha included) on a transparent square of geometry.px
// device-independent pixels, rendered sharp for the device pixel ratio `dpr`. The result carries
// that ratio, so painting it at geometry.px x geometry.px fills the square. Results are cached.
QPixmap strokedIcon(const QString& svgBody, const QColor& colour, qreal dpr = 1.0,
                    const IconGeometry& geometry = {});
