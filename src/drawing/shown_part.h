// Which part of an item's image shows and how, apart from where and how large: the crop, the
// mirroring, grey and the turn. Keys the copies of an image made for one size on screen, so that
// items of one image that show it differently never share a copy. A plain value and free functions;
// any thread (the board's scaling worker, the tool's main thread).
#pragma once

#include "model/item.h"

#include <QHashFunctions>
#include <QImage>
#include <QRect>
#include <QSize>

struct ShownPart
{
    // Fractions of the image as stored, as the item's crop.
    double cropX = 0;
    double cropY = 0;
    double cropW = 1;
    double cropH = 1;
    bool flipX = false;
    bool flipY = false;
    bool grey = false;
    // Degrees clockwise, as the item's rotation.
    double turn = 0;

    friend bool operator==(const ShownPart&, const ShownPart&) = default;
    friend size_t qHash(const ShownPart& part, size_t seed = 0)
    {
        return qHashMulti(seed, part.cropX, part.cropY, part.cropW, part.cropH, part.flipX,
                          part.flipY, part.grey, part.turn);
    }
};

ShownPart shownPartOf(const Item& item);
// Whether the image shows whole, upright, unmirrored and in colour.
bool isWhole(const ShownPart& part);

// The pixels of `image` that the crop takes, on whole pixels of the image and at least one each
// way.
QRect cropRect(const ShownPart& part, QSize image);

// A frame of `size` pixels at the origin, turned by `turn` degrees as an item is: where a picture
// of that size lies once turned (itemBox()).
Item turnedFrame(QSize size, double turn);

// The size of shownCopy's copy for `size`: the bounds of the turned frame.
QSize shownCopySize(QSize size, const ShownPart& part);

// The part of the image smoothly scaled to `size`, mirrored and in grey as the part says, and
// turned within the bounds of its turned frame (transparent around it, the frame's centre at the
// copy's centre). An image shown whole comes out exactly as QImage::scaled makes it.
QImage shownCopy(const QImage& image, const ShownPart& part, QSize size);
