// The power-of-two levels at which the board keeps decoded images, and how a level is made: the
// level an image shown at a size wants, decoding straight to it where the format can, halving a
// finer level down to a coarser one. Pure functions; any thread (the image cache's workers,
// olvarent-tool's decoders).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

// What decoding an image to a level gives.
struct DecodedLevel
{
    // Premultiplied 32-bit pixels (opaque ones without alpha), the level's size.
    QImage image;
    // The natural size, upright; a side the image lacks is the import's stand-in.
    QSize natural;
    // The level that `image` is.
    int level = -1;
    // The bytes are no image the program opens.
    bool failed = false;
};

// Level k is the natural size divided by 2^k, rounded up.
QSize levelSize(QSize natural, int level);
// The smallest level that is at least as large as the image on screen (device pixels) on both
// axes.
int wantedLevel(QSize natural, QSizeF onScreen);
// A level shrunk to a smaller size by halving (and a final smooth resample only where the size is
// no power-of-two step away).
QImage shrinkTo(QImage image, QSize target);
// Decodes an image's bytes to a level. An invalid `natural` is read from the header; a `level`
// below 0 is the level wanted for `onScreen`. Formats that decode reduced (JPEG through its DCT,
// PNG, SVG) are asked for the level's size; the others decode whole and are halved.
DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural, int level, QSizeF onScreen);
