/*
 * Turns encoded bytes into one board level in three steps: settle the natural size, decode, then
 * shrink the pixels to the level's size. The natural size comes from the caller, else from the
 * header, else from the fully decoded image. A standard exception on the way becomes a flag in the
 * result.
 */
#include "ui/board/level_decoding.h"

#include "ui/board/image_levels.h"
#include "workspace/decoded_image.h"
#include "workspace/natural_size.h"

#include <algorithm>
#include <exception>

namespace {

// Painting premultiplied 32-bit pixels needs no conversion; opaque images skip the alpha blend.
QImage drawable(QImage image)
{
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
    return image;
}

} // namespace

DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural, int level, QSizeF onScreen)
{
    DecodedLevel outcome;
    try {
        QImage image;
        if (!natural.isValid())
            natural = headerNaturalSize(bytes);
        if (natural.isValid()) {
            if (level < 0)
                level = wantedLevel(natural, onScreen);
            const QSize target = levelSize(natural, level);
            // The longer side is the limit: a level of 500 x 300 asks for 500.
            const int maxSide = level == 0 ? 0 : std::max(target.width(), target.height());
            image = decodeImage(bytes, STAND_IN_SIZE, maxSide).image;
        } else {
            // The header tells no size: only decoding the whole image does.
            image = decodeImage(bytes, STAND_IN_SIZE).image;
            natural = withStandIn(image.size());
            level = wantedLevel(natural, onScreen);
        }
        outcome.image = shrinkTo(drawable(std::move(image)), levelSize(natural, level));
        outcome.natural = natural;
        outcome.level = level;
        outcome.failed = outcome.image.isNull();
    } catch (const std::exception&) {
        // The result's fields are assigned only after decoding and shrinking, so here the image is
        // still null, the natural size invalid and the level -1.
        outcome.failed = true;
    }
    return outcome;
}
