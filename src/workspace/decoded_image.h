// Decoding an image file's first frame through QImageReader under the program's limits: the natural
// size from the header, decompression bombs refused before any pixel is allocated, whole or reduced
// decoding. A plain result value and a free function for the decoding workers (any thread).
#pragma once

#include "workspace/decode_budget.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

struct DecodedImage
{
    // The first frame, upright: the orientation the file asks for is applied.
    QImage image;
    // The size the file gives, upright. A side may be 0 (an SVG without width or height).
    QSize naturalSize;
    // The room the decode took of the process's DecodeBudget, which also covers the 32-bit copy
    // of `image` that the board's levels are made from: kept until that copy is made.
    DecodeBudget::Reservation reservation;
};

// The size the header gives, upright, without decoding and at no more cost than decodeImage's own
// look at the header; invalid when the header tells none.
QSize imageHeaderSize(const QByteArray& bytes);

// Decodes the bytes (PNG, JPEG, GIF, WebP, BMP, SVG, AVIF, ICO and whatever else QImageReader
// knows). An image with a natural side of 0 (an SVG that draws nothing) comes out transparent, that
// side as long as the matching side of `standIn`. With
// `maxSide` > 0, formats that decode reduced themselves (JPEG, PNG, SVG) give an image that fits
// within maxSide x maxSide; the others give their full size. Before decoding it reserves what the
// decode will take (decode_need.h) from DecodeBudget::instance(), waiting while other decodes hold
// that room. Throws AppError when the bytes are no image, do not decode, claim more pixels than
// the program opens or than they can hold, or would need more memory than the budget's limit.
DecodedImage decodeImage(const QByteArray& bytes, QSize standIn, int maxSide = 0);
