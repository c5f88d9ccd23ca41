#include "workspace/level_decoding.h"

#include "model/app_error.h"
#include "workspace/decoded_image.h"
#include "workspace/image_levels.h"
#include "workspace/natural_size.h"

#include <algorithm>
#include <exception>
#include <functional>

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

// The level is chosen once the natural size is known, which for an image whose header tells none
// is after decoding it whole.
DecodedLevel decodeChosenLevel(const QByteArray& bytes, QSize natural,
                               const std::function<int(QSize)>& choose)
{
    QImage image;
    if (!natural.isValid())
        natural = headerNaturalSize(bytes);
    int level = 0;
    if (natural.isValid()) {
        level = choose(natural);
        const QSize target = levelSize(natural, level);
        const int maxSide = level == 0 ? 0 : std::max(target.width(), target.height());
        image = decodeImage(bytes, STAND_IN_SIZE, maxSide).image;
    } else {
        image = decodeImage(bytes, STAND_IN_SIZE).image;
        natural = withStandIn(image.size());
        level = choose(natural);
    }
    DecodedLevel outcome;
    outcome.image = shrinkTo(drawable(std::move(image)), levelSize(natural, level));
    outcome.natural = natural;
    outcome.level = level;
    outcome.failed = outcome.image.isNull();
    return outcome;
}

} // namespace

DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural, int level, QSizeF onScreen)
{
    return decodeLevel(bytes, natural, [level, onScreen](QSize known) {
        return level >= 0 ? level : wantedLevel(known, onScreen);
    });
}

DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural,
                         const std::function<int(QSize)>& choose)
{
    try {
        return decodeChosenLevel(bytes, natural, choose);
    } catch (const std::exception&) {
        DecodedLevel outcome;
        outcome.failed = true;
        return outcome;
    }
}

DecodedLevel decodeSmallLevel(const QByteArray& bytes)
{
    DecodedLevel outcome = decodeChosenLevel(bytes, QSize(), smallLevel);
    if (outcome.failed)
        throw AppError(QStringLiteral("The image cannot be drawn at %1 x %2 pixels.")
                           .arg(outcome.natural.width())
                           .arg(outcome.natural.height()));
    return outcome;
}
