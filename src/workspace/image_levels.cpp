#include "workspace/image_levels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A zoom computed in floating point lands a hair above an exact halving; that is no reason to draw
// from a level with four times the pixels.
constexpr double SIZE_SLACK = 0.01;

} // namespace

// Level k is the natural size divided by 2^k, rounded up; halving a level's sides (rounded up)
// gives exactly the next one, so repeated halving lands on every level.
QSize levelSize(QSize natural, int level)
{
    const auto side = [level](int length) { return int(((qint64(length) - 1) >> level) + 1); };
    return {side(natural.width()), side(natural.height())};
}

qint64 levelBytes(QSize natural, int level)
{
    const QSize size = levelSize(natural, level);
    return qint64(size.width()) * size.height() * 4;
}

int smallLevel(QSize natural)
{
    int level = 0;
    for (QSize here = natural; here.width() > SMALL_SIDE || here.height() > SMALL_SIDE;
         here = levelSize(natural, ++level)) {
    }
    return level;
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

// Two channels are summed at a time in 16-bit lanes of one 32-bit word, which cannot overflow for
// four 8-bit values.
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

QImage halvedInBands(const QImage& source, int steps)
{
    const QImage::Format format =
        source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Bands of at most 16 rows make a copy a sixteenth the size; the rest of the halving works on
    // that copy, so a large reduction costs no larger band.
    const int banded = std::min(steps, BAND_STEPS);
    const int band = 1 << banded;
    QImage result(levelSize(source.size(), banded), format);
    if (result.isNull() || source.isNull())
        return {};
    for (int top = 0, row = 0; top < source.height(); top += band, ++row) {
        QImage part = source.copy(0, top, source.width(), std::min(band, source.height() - top))
                          .convertToFormat(format);
        for (int step = 0; step < banded; ++step)
            part = halved(part);
        if (part.isNull())
            return {};
        std::memcpy(result.scanLine(row), part.constScanLine(0),
                    size_t(std::min(part.bytesPerLine(), result.bytesPerLine())));
    }
    for (int step = banded; step < steps && !result.isNull(); ++step)
        result = halved(result);
    return result;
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
