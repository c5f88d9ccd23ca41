#include "ui/board/image_levels.h"

#include "workspace/decoded_image.h"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace {

// The size an image takes where it has no width or height of its own, each side on its own: the
// same stand-in that the asset gets when it is imported.
constexpr QSize STAND_IN(300, 150);
// A zoom computed in floating point lands a hair above an exact halving; that is no reason to draw
// from a level with four times the pixels.
constexpr double SIZE_SLACK = 0.01;

QSize withStandIn(QSize size)
{
    return {size.width() > 0 ? size.width() : STAND_IN.width(),
            size.height() > 0 ? size.height() : STAND_IN.height()};
}

// The upright size that the header gives, without decoding; invalid when the header tells none.
QSize headerSize(const QByteArray& bytes)
{
    const QSize stored = imageHeaderSize(bytes);
    return stored.isValid() ? withStandIn(stored) : QSize();
}

// Painting premultiplied 32-bit pixels needs no conversion; opaque images skip the alpha blend.
QImage drawable(QImage image)
{
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
    return image;
}

// Each output pixel is the mean of a 2 x 2 block; an odd last row or column is averaged with
// itself. Two channels are summed at a time in 16-bit lanes of one 32-bit word, which cannot
// overflow for four 8-bit values. Averaging premultiplied pixels is exact for the alpha blend.
QImage halved(const QImage& source)
{
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    QImage result((sourceWidth + 1) / 2, (sourceHeight + 1) / 2, source.format());
    if (result.isNull())
        return result;
    constexpr std::uint32_t LANES = 0x00ff00ff;
    constexpr std::uint32_t ROUNDING = 0x00020002;
    for (int y = 0; y < result.height(); ++y) {
        const auto* top = reinterpret_cast<const std::uint32_t*>(source.constScanLine(2 * y));
        const auto* bottom = reinterpret_cast<const std::uint32_t*>(
            source.constScanLine(std::min(2 * y + 1, sourceHeight - 1)));
        auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int left = 2 * x;
            const int right = std::min(left + 1, sourceWidth - 1);
            const std::uint32_t a = top[left], b = top[right], c = bottom[left], d = bottom[right];
            const std::uint32_t even =
                (a & LANES) + (b & LANES) + (c & LANES) + (d & LANES) + ROUNDING;
            const std::uint32_t odd = ((a >> 8) & LANES) + ((b >> 8) & LANES) + ((c >> 8) & LANES) +
                                      ((d >> 8) & LANES) + ROUNDING;
            out[x] = ((even >> 2) & LANES) | (((odd >> 2) & LANES) << 8);
        }
    }
    return result;
}

} // namespace

// Level k is the natural size divided by 2^k, rounded up; halving a level's sides (rounded up)
// gives exactly the next one, so repeated halving lands on every level.
QSize levelSize(QSize natural, int level)
{
    const auto side = [level](int length) { return int(((qint64(length) - 1) >> level) + 1); };
    return {side(natural.width()), side(natural.height())};
}

// The smallest level that is at least as large as the image on screen on both axes.
int wantedLevel(QSize natural, QSizeF onScreen)
{
    const double width = std::max(1.0, onScreen.width()) - SIZE_SLACK;
    const double height = std::max(1.0, onScreen.height()) - SIZE_SLACK;
    for (int level = 0;; ++level) {
        const QSize here = levelSize(natural, level);
        const QSize next = levelSize(natural, level + 1);
        if (next == here || next.width() < width || next.height() < height)
            return level;
    }
}

// Halving keeps every source pixel in the average, so nothing aliases however far the image
// shrinks. Only a size that is no power-of-two step away (a decoder that rounded differently)
// takes a final smooth resample, which Qt does by area averaging as well.
QImage shrinkTo(QImage image, QSize target)
{
    while ((image.width() > target.width() || image.height() > target.height()) &&
           (image.width() + 1) / 2 >= target.width() && (image.height() + 1) / 2 >= target.height())
        image = halved(image);
    if (!image.isNull() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

DecodedLevel decodeLevel(const QByteArray& bytes, QSize natural, int level, QSizeF onScreen)
{
    DecodedLevel outcome;
    try {
        QImage image;
        if (!natural.isValid())
            natural = headerSize(bytes);
        if (natural.isValid()) {
            if (level < 0)
                level = wantedLevel(natural, onScreen);
            const QSize target = levelSize(natural, level);
            const int maxSide = level == 0 ? 0 : std::max(target.width(), target.height());
            image = decodeImage(bytes, STAND_IN, maxSide).image;
        } else {
            // The header tells no size: only decoding the whole image does.
            image = decodeImage(bytes, STAND_IN).image;
            natural = withStandIn(image.size());
            level = wantedLevel(natural, onScreen);
        }
        outcome.image = shrinkTo(drawable(std::move(image)), levelSize(natural, level));
        outcome.natural = natural;
        outcome.level = level;
        outcome.failed = outcome.image.isNull();
    } catch (const std::exception&) {
        outcome.failed = true;
    }
    return outcome;
}
