// The pixels of the board around a point as the board draws them, read for the colour picker.
// Plain values and a free function; UI thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

class QWidget;

struct ColourSample
{
    // How many device pixels the sample spans each way; odd, so that one pixel is in the middle.
    static constexpr int SPAN = 11;

    // SPAN x SPAN device pixels with the one under the point in the middle; pixels off the
    // widget are transparent. Null for no sample.
    QImage pixels;
    QColor centre;
};

// Draws the part of the widget around the point (in the widget's own coordinates) into an image
// of the widget's device pixels and reads the device pixel under the point and those around it.
// The widget's children are left out. Empty when the point is not on the widget.
ColourSample sampleAround(QWidget& widget, QPointF point);

// "#rrggbb", lower case.
QString colourCode(const QColor& colour);
