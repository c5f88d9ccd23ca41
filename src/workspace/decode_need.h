// What decoding an image will take in memory, read from its header before any pixel is
// allocated, and whether its bytes can hold the pixels the header states at all. Pure functions
// for the decoders (any thread); decoded_image.cpp reserves what they tell from the DecodeBudget.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

struct DecodeNeed
{
    // The most the decode and the conversions after it hold at once: the decoder's image and its
    // own working memory (a progressive JPEG's coefficients, a PNG's full image before Qt scales
    // it), and the 32-bit copies the board's levels are made of.
    qint64 bytes = 0;
    // False when the header states more pixels than bytes of this length can encode in this
    // format, whatever they hold.
    bool fillable = true;
};

// `format` as QImageReader names it ("jpeg", "png", ...), `stored` the size as stored, `target` the
// size the image is decoded to, `decoderScales` whether the decoder itself makes that size,
// `pixels` the pixel format the reader reports for the file (invalid when it tells none) and
// `turned` whether the image is turned or flipped upright after decoding.
DecodeNeed decodeNeed(const QByteArray& bytes, const QByteArray& format, QSize stored, QSize target,
                      bool decoderScales, QImage::Format pixels, bool turned);
