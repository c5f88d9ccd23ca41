// What a drawing is given when it asks for the pixels of an item's image: the best level at hand
// and whether a better one is coming. A plain value; made by the image cache on the UI thread or by
// olvarent-tool's decodes on its main thread, read by the thread that draws.
#pragma once

#include <QImage>

struct ImageLookup
{
    // The wanted level once it is ready; until then the nearest ready level, a finer one before
    // a coarser one; null while nothing is ready (draw a placeholder).
    QImage image;
    // The bytes cannot be decoded: draw the item without an image.
    bool failed = false;
    // `image` is the level wanted for this size on screen, or the finest there is of an image
    // whose wanted level is too large to decode; no better one is coming.
    bool final = false;
};
