// The power-of-two levels at which the board keeps decoded images: a level's size, the level an
// image shown at a size wants, the small level kept of every image, and halving a finer level down
// to a coarser one. Pure functions; any thread (the import's and the image cache's workers,
// olvarent-tool's decoders).
#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

// Level k is the natural size divided by 2^k, rounded up.
QSize levelSize(QSize natural, int level);
// Bytes of a level's 32-bit pixels.
qint64 levelBytes(QSize natural, int level);
// The longest side of an image's small level. The board keeps that level of every image it shows,
// so that zooming out never waits for a decode; a board of a thousand photos keeps it in about
// 100 MB.
inline constexpr int SMALL_SIDE = 256;
// The finest level whose sides both fit within SMALL_SIDE.
int smallLevel(QSize natural);
// The smallest level that is at least as large as the image on screen (device pixels) on both
// axes.
int wantedLevel(QSize natural, QSizeF onScreen);
// Each pixel the mean of a 2 x 2 block of 32-bit pixels (an odd last row or column averaged with
// itself), so the sides are halved, rounded up. Premultiplied pixels average exactly.
QImage halved(const QImage& source);
// An image of any pixel format halved `steps` times into 32-bit pixels (premultiplied where it has
// alpha), the first BAND_STEPS halvings a band of rows at a time, so that the image is never held
// in 32 bits whole: a 1-bit or 16-bit image of 16384 x 16384 pixels never costs its gigabyte of
// 32-bit pixels, only a band of 2^BAND_STEPS rows and the copy the band halvings make. The same
// pixels as halving the whole image converted to 32 bits.
inline constexpr int BAND_STEPS = 4;
QImage halvedInBands(const QImage& source, int steps);
// A level shrunk to a smaller size by halving (and a final smooth resample only where the size is
// no power-of-two step away).
QImage shrinkTo(QImage image, QSize target);
