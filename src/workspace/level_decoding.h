// Decoding an image's bytes straight to one of the board's levels (image_levels.h): reduced by the
// decoder where the format can, halved from the whole image where it cannot. A plain result value
// and free functions; any thread (the import's and the image cache's workers, olvarent-tool's
// decoders).
#pragma once

#include "workspace/decode_budget.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <memory>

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
    // The room `image` takes of the process's DecodeBudget, held until the last copy of this
    // result goes: a result waiting to be taken in by the image cache counts against the budget
    // until the cache's own budget counts it.
    std::shared_ptr<const DecodeBudget::Reservation> reservation;
};

// Decodes an image's bytes to a level. An invalid `natural` is read from the header; a `level`
// below 0 is the level wanted for `onScreen`. Formats that decode reduced (JPEG through its DCT,
// PNG, SVG) are asked for the level's size; the others decode whole and are halved.
DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural, int level, QSizeF onScreen);
// The same with the level chosen by `choose` from the natural size, once that is known.
DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural,
                         const std::function<int(QSize)>& choose);
// A JPEG's embedded preview (exif_preview.h) made into one of the image's levels at once: the
// finest level that fits within the preview, resampled from it. Failed when there is no preview,
// when it shows another shape than the image (a 4:3 preview of a 3:2 photo has bars), or when it
// does not decode. A valid `natural` stands for the size the image's header tells, so that the
// bytes need to hold no more of the image than its EXIF block.
DecodedLevel decodePreviewLevel(const QByteArray& bytes, QSize natural = QSize());
// Decodes an image's bytes to its small level (image_levels.h), which is what an import decodes to
// learn that the bytes are an image and how large it is; its result holds none of the budget.
// Throws AppError as decodeImage does, with the reason the bytes are refused.
DecodedLevel decodeSmallLevel(const QByteArray& bytes);
