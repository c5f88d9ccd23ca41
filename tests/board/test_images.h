// Images made by the board tests themselves. Plain functions; test thread.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// A gradient photo as PNG bytes, so that a picture moved or cut by a wrong amount shows.
inline QByteArray gradientPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
