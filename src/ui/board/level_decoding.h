// Decoding an image's bytes straight to one of the board's levels (image_levels.h): reduced by the
// decoder where the format can, halved from the whole image where it cannot. A plain result value
// and a free function; any thread (the image cache's workers, olvarent-tool's decoders).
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

// Decodes an image's bytes to a level. An invalid `natural` is read from the header; a `level`
// below 0 is the level wanted for `onScreen`. Formats that decode reduced (JPEG through its DCT,
// PNG, SVG) are asked for the level's size; the others decode whole and are halved.
DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural, int level, QSizeF onScreen);
