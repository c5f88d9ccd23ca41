// Shades of grey as an item shown in grey has them: one luminance rule for the board, the tool's
// pictures and a copy of an image as shown. Free functions; any thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QRgb>

// The grey of a pixel, premultiplied or not: its luminance by the weights of Rec. 601 (77, 150
// and 29 in 256ths, which sum to a whole), alpha kept. The weights are linear, so a premultiplied
// pixel stays premultiplied.
inline QRgb greyPixel(QRgb pixel)
{
    const int luma = (77 * qRed(pixel) + 150 * qGreen(pixel) + 29 * qBlue(pixel) + 128) >> 8;
    return qRgba(luma, luma, luma, qAlpha(pixel));
}

inline QColor greyColour(const QColor& colour)
{
    return QColor::fromRgba(greyPixel(colour.rgba()));
}

// The image in grey: 32-bit pixels, premultiplied where the image has an alpha channel.
QImage greyImage(const QImage& image);
// Turns an image of 32-bit pixels (RGB32, ARGB32 or ARGB32_Premultiplied) grey where it is.
void makeGrey(QImage& image);
