#include "ui/board/colour_sample.h"

#include <QWidget>

#include <cmath>

namespace {

// How many pixels the drawing may start early to start on a device pixel: enough for the ratios
// of a quarter, a third or a half that screens use.
constexpr int ALIGN_STEPS = 4;

} // namespace

ColourSample sampleAround(QWidget& widget, QPointF point)
{
    const double ratio = widget.devicePixelRatioF();
    if (!(point.x() >= 0 && point.y() >= 0 && point.x() < widget.width() &&
          point.y() < widget.height()))
        return {};
    constexpr int HALF = ColourSample::SPAN / 2;
    const int px = int(std::floor(point.x() * ratio));
    const int py = int(std::floor(point.y() * ratio));
    // The widget draws in its own pixels: draw the ones that cover the device pixels wanted, cut
    // to the widget, at the widget's ratio, so that the pixels come out as they do on screen.
    const QRect wanted(px - HALF, py - HALF, ColourSample::SPAN, ColourSample::SPAN);
    // The drawing starts on a pixel that begins on a device pixel (at a ratio of 1.5 every other
    // one), or its smooth edges would fall half a device pixel off where the screen has them.
    const auto aligned = [ratio](int device) {
        int start = int(std::floor(device / ratio));
        for (int back = 0; back < ALIGN_STEPS; ++back) {
            const double edge = (start - back) * ratio;
            if (std::abs(edge - std::round(edge)) < 1e-6)
                return start - back;
        }
        return start;
    };
    const QRect logical = QRect(QPoint(aligned(wanted.left()), aligned(wanted.top())),
                                QPoint(int(std::ceil((wanted.right() + 1) / ratio)) - 1,
                                       int(std::ceil((wanted.bottom() + 1) / ratio)) - 1)) &
                          widget.rect();
    if (logical.isEmpty())
        return {};
    QImage drawn((QSizeF(logical.size()) * ratio).toSize(), QImage::Format_RGB32);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::black);
    widget.render(&drawn, QPoint(), QRegion(logical), QWidget::DrawWindowBackground);

    ColourSample sample;
    sample.pixels = QImage(ColourSample::SPAN, ColourSample::SPAN, QImage::Format_ARGB32);
    sample.pixels.fill(Qt::transparent);
    const int left = int(std::lround(logical.left() * ratio));
    const int top = int(std::lround(logical.top() * ratio));
    for (int y = 0; y < ColourSample::SPAN; ++y) {
        for (int x = 0; x < ColourSample::SPAN; ++x) {
            const int dx = wanted.left() + x - left;
            const int dy = wanted.top() + y - top;
            if (drawn.valid(dx, dy))
                sample.pixels.setPixel(x, y, drawn.pixel(dx, dy));
        }
    }
    sample.centre = sample.pixels.pixelColor(HALF, HALF);
    return sample;
}

QString colourCode(const QColor& colour)
{
    return colour.name(QColor::HexRgb).toLower();
}
