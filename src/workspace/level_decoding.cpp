#include "workspace/level_decoding.h"

#include "model/app_error.h"
#include "workspace/decoded_image.h"
#include "workspace/exif_preview.h"
#include "workspace/image_levels.h"
#include "workspace/natural_size.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>

namespace {

// EXIF previews are 160 x 120 and a little larger; a side beyond this is no preview.
constexpr int MAX_PREVIEW_SIDE = 1024;

// Painting premultiplied 32-bit pixels needs no conversion; opaque images skip the alpha blend.
QImage drawable(QImage image)
{
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
    return image;
}

std::shared_ptr<const DecodeBudget::Reservation> kept(DecodeBudget::Reservation reservation,
                                                      const QImage& image)
{
    reservation.shrinkTo(image.sizeInBytes());
    return std::make_shared<const DecodeBudget::Reservation>(std::move(reservation));
}

// The level is chosen once the natural size is known, which for an image whose header tells none
// is after decoding it whole.
DecodedLevel decodeChosenLevel(const QByteArray& bytes, QSize natural,
                               const std::function<int(QSize)>& choose)
{
    DecodedImage decoded;
    if (!natural.isValid())
        natural = headerNaturalSize(bytes);
    int level = 0;
    if (natural.isValid()) {
        level = choose(natural);
        const QSize target = levelSize(natural, level);
        const int maxSide = level == 0 ? 0 : std::max(target.width(), target.height());
        decoded = decodeImage(bytes, STAND_IN_SIZE, maxSide);
    } else {
        decoded = decodeImage(bytes, STAND_IN_SIZE);
        natural = withStandIn(decoded.image.size());
        level = choose(natural);
    }
    // The decode's reservation covers the conversion and the halving; then the level's pixels
    // keep their part of it.
    DecodedLevel outcome;
    outcome.image = shrinkTo(drawable(std::move(decoded.image)), levelSize(natural, level));
    outcome.natural = natural;
    outcome.level = level;
    outcome.failed = outcome.image.isNull();
    outcome.reservation = kept(std::move(decoded.reservation), outcome.image);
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

DecodedLevel decodePreviewLevel(const QByteArray& bytes, QSize natural)
{
    DecodedLevel outcome;
    outcome.failed = true;
    try {
        const QByteArray preview = exifPreview(bytes);
        if (!natural.isValid())
            natural = headerNaturalSize(bytes);
        if (preview.isEmpty() || !natural.isValid())
            return outcome;
        // A preview is small and no larger than the image it stands for; the header is checked
        // before any pixel is allocated.
        const QSize stored = imageHeaderSize(preview);
        if (!stored.isValid() || stored.width() > std::min(natural.width(), MAX_PREVIEW_SIDE) ||
            stored.height() > std::min(natural.height(), MAX_PREVIEW_SIDE))
            return outcome;
        DecodedImage decoded = decodeImage(preview, STAND_IN_SIZE);
        QImage image = std::move(decoded.image);
        const qint64 width = image.width();
        const qint64 height = image.height();
        if (image.isNull() || image.size() != stored)
            return outcome;
        // The same shape: the preview's height is the image's at the preview's width, rounded.
        if (std::abs(height * natural.width() - width * natural.height()) > natural.width())
            return outcome;
        int level = 0;
        while (levelSize(natural, level).width() > width ||
               levelSize(natural, level).height() > height)
            ++level;
        outcome.image =
            drawable(std::move(image))
                .scaled(levelSize(natural, level), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        outcome.natural = natural;
        outcome.level = level;
        outcome.failed = outcome.image.isNull();
        outcome.reservation = kept(std::move(decoded.reservation), outcome.image);
    } catch (const std::exception&) {
        outcome.failed = true;
    }
    return outcome;
}

DecodedLevel decodeSmallLevel(const QByteArray& bytes)
{
    DecodedLevel outcome = decodeChosenLevel(bytes, QSize(), smallLevel);
    // An import keeps its results until every image of it is decoded: they would hold the budget
    // that its later images wait for.
    outcome.reservation.reset();
    if (outcome.failed)
        throw AppError(QStringLiteral("The image cannot be drawn at %1 x %2 pixels.")
                           .arg(outcome.natural.width())
                           .arg(outcome.natural.height()));
    return outcome;
}
