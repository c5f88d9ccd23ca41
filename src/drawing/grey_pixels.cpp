/*
 * Turns pixels grey row by row, in place or on a 32-bit copy.
 */
#include "drawing/grey_pixels.h"

void makeGrey(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = greyPixel(line[x]);
    }
}

QImage greyImage(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage grey = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // `grey` may share the caller's pixels when the format already matched; the non-const scanLine
    // detaches it first.
    makeGrey(grey);
    return grey;
}
