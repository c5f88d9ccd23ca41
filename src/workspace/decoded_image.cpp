#include "workspace/decoded_image.h"

#include "model/app_error.h"
#include "workspace/decode_budget.h"
#include "workspace/decode_need.h"
#include "workspace/image_levels.h"
#include "workspace/png_chunks.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

// The largest image the program opens. A board keeps reduced copies of its photos, but zooming in
// decodes the full image, and one 32-bit copy of 2^28 pixels (268 megapixels: a 100-megapixel photo
// is 400 MB, this is 1 GiB) is as much as one image may take of a desktop's memory. No camera,
// scanner or panorama tool writes a side beyond 65535 pixels (the most JPEG can store), so a longer
// side is a crafted header.
constexpr qint64 MAX_PIXELS = qint64(1) << 28;
constexpr int MAX_SIDE = 65535;
// Qt's own guard, checked when a decoder allocates its image: room for MAX_PIXELS at 8 bytes a
// pixel, the deepest format our decoders produce (16-bit PNG). It stays the backstop for files
// whose header tells no size or lies about it. Qt's default (128 MB) refuses photos above 33
// megapixels.
constexpr int ALLOCATION_LIMIT_MB = static_cast<int>(MAX_PIXELS * 8 / (1024 * 1024));

void raiseAllocationLimit()
{
    static const bool raised = [] {
        QImageReader::setAllocationLimit(ALLOCATION_LIMIT_MB);
        return true;
    }();
    Q_UNUSED(raised);
}

void refuseBombs(QSize stored)
{
    if (stored.width() > MAX_SIDE || stored.height() > MAX_SIDE ||
        qint64(stored.width()) * stored.height() > MAX_PIXELS)
        throw AppError(QStringLiteral("The image is too large to open (%1 x %2 pixels).")
                           .arg(stored.width())
                           .arg(stored.height()));
}

// Of the formats we read only SVG reports a side of 0, and only after parsing the whole document:
// for a drawing with no content and no size, or a viewBox without width or height, which the SVG
// rules do not render. Qt's SVG reader gives no image at all then, so the picture is the
// transparent one that such a file stands for.
QImage blankImage(QSize size)
{
    refuseBombs(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw AppError(QStringLiteral("The image cannot be drawn at %1 x %2 pixels.")
                           .arg(size.width())
                           .arg(size.height()));
    image.fill(Qt::transparent);
    return image;
}

// Qt's PNG reader takes in every chunk before the pixels to tell the size, so a PNG is cut down
// to what its pixels need first; otherwise a file of a few bytes may cost gigabytes.
void openForReading(QBuffer& buffer, QImageReader& reader, const QByteArray& bytes)
{
    buffer.setData(boundedPng(bytes));
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setAutoTransform(true);
}

bool isThirtyTwoBit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// Halved in bands to the last power-of-two step that is still at least the target, then resampled
// to it: as Qt's smooth scaling would give, without the 32-bit copy of the whole image.
QImage reducedInBands(QImage image, QSize target)
{
    int steps = 0;
    while (steps < 30) {
        const QSize next = levelSize(image.size(), steps + 1);
        if (next.width() < target.width() || next.height() < target.height())
            break;
        ++steps;
    }
    QImage reduced = halvedInBands(image, steps);
    image = QImage();
    if (reduced.isNull())
        throw AppError(QStringLiteral("The image cannot be drawn at %1 x %2 pixels.")
                           .arg(target.width())
                           .arg(target.height()));
    if (reduced.size() == target)
        return reduced;
    return reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What the decode will take, held before it starts; a header whose bytes cannot hold its pixels, or
// whose decode could never fit in the budget, is refused here, before any pixel is allocated.
DecodeBudget::Reservation reserveFor(const QByteArray& bytes, QImageReader& reader, QSize stored,
                                     QSize target, bool decoderScales)
{
    const DecodeNeed need =
        decodeNeed(bytes, reader.format(), stored, target, decoderScales, reader.imageFormat(),
                   reader.transformation() != QImageIOHandler::TransformationNone);
    if (!need.fillable)
        throw AppError(
            QStringLiteral("The file could not be read as an image (%1 bytes cannot hold %2 x %3 "
                           "pixels).")
                .arg(bytes.size())
                .arg(stored.width())
                .arg(stored.height()));
    DecodeBudget::Reservation reservation = DecodeBudget::instance().reserve(need.bytes);
    if (!reservation.held())
        throw AppError(QStringLiteral("The file could not be read as an image (%1 x %2 pixels "
                                      "need %3 MB to decode, more than the %4 MB set aside).")
                           .arg(stored.width())
                           .arg(stored.height())
                           .arg((need.bytes + (1 << 20) - 1) >> 20)
                           .arg(DecodeBudget::instance().limit() >> 20));
    return reservation;
}

} // namespace

QSize imageHeaderSize(const QByteArray& bytes)
{
    QBuffer buffer;
    QImageReader reader;
    openForReading(buffer, reader, bytes);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
               ? stored.transposed()
               : stored;
}

DecodedImage decodeImage(const QByteArray& bytes, QSize standIn, int maxSide)
{
    raiseAllocationLimit();
    QBuffer buffer;
    QImageReader reader;
    openForReading(buffer, reader, bytes);

    // The size as stored reads the header only. Sizes and scaling are in the stored orientation;
    // a quarter turn swaps the sides of the upright image.
    const QSize stored = reader.size();
    const bool quarterTurn =
        reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    QSize natural;
    DecodeBudget::Reservation reservation;
    QSize target;
    bool reduceInBands = false;
    if (stored.isValid()) {
        refuseBombs(stored);
        natural = quarterTurn ? stored.transposed() : stored;

        target = stored;
        const QSize storedStandIn = quarterTurn ? standIn.transposed() : standIn;
        if (target.width() == 0)
            target.setWidth(storedStandIn.width());
        if (target.height() == 0)
            target.setHeight(storedStandIn.height());
        if (maxSide > 0 && (target.width() > maxSide || target.height() > maxSide))
            target = target.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (stored.isEmpty())
            return {blankImage(target), natural, {}};
        // Only decoders that scale while decoding get a smaller size: for the others QImageReader
        // would decode in full and then scale, which is slower than the full image alone.
        const bool decoderScales =
            target != stored && reader.supportsOption(QImageIOHandler::ScaledSize);
        // Qt's PNG reader scales by converting the whole image to 32 bits first; an image of
        // fewer bits a pixel (or more) is read as it is stored and reduced here a band at a time.
        reduceInBands =
            decoderScales && reader.format() == "png" && !isThirtyTwoBit(reader.imageFormat());
        // A scaled read also loses the partial transparency of a tRNS chunk: such an image of 32
        // bits is read whole, and its level made from that.
        const bool scaledRead = decoderScales && !reduceInBands && !hasTransparencyChunk(bytes);
        if (scaledRead)
            reader.setScaledSize(target);
        reservation =
            reserveFor(buffer.data(), reader, stored, target, scaledRead || reduceInBands);
    } else {
        // Without a size to go by, the decode runs alone, with Qt's allocation limit as its
        // bound.
        reservation = DecodeBudget::instance().reserve(DecodeBudget::instance().limit());
    }

    QImage image = reader.read();
    if (image.isNull())
        throw AppError(QStringLiteral("The file could not be read as an image (%1).")
                           .arg(reader.errorString()));
    if (reduceInBands) {
        // The reader turned the image upright already.
        const QSize upright = image.size() == stored ? target : target.transposed();
        image = reducedInBands(std::move(image), upright);
    }
    if (!natural.isValid())
        natural = image.size();
    return {std::move(image), natural, std::move(reservation)};
}
