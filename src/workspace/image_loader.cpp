#include "workspace/image_loader.h"

#include "drawing/image_as_shown.h"
#include "model/app_error.h"
#include "model/ids.h"
#include "workspace/decoded_image.h"
#include "workspace/level_decoding.h"
#include "workspace/natural_size.h"
#include "workspace/off_thread.h"

#include <QBuffer>
#include <QPainter>
#include <QScopeGuard>

namespace {

AppError tooLargeToDraw(QSize size)
{
    return AppError(QStringLiteral("The image cannot be drawn at %1 x %2 pixels.")
                        .arg(size.width())
                        .arg(size.height()));
}

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw AppError(QStringLiteral("The image could not be converted to PNG."));
    return png;
}

} // namespace

QCoro::Task<Asset> loadImageAsset(Blob blob)
{
    const DisplayHandle handle = BlobStore::instance().create(blob);
    // Whatever ends this coroutine without an asset (a decoding failure) leaves no handle behind.
    auto releaseHandle = qScopeGuard([handle] { BlobStore::instance().release(handle); });

    // Importing only has to learn that a file decodes and how large it is. Decoding to the image's
    // small level does that several times faster for large photos where the decoder scales (JPEG
    // through its DCT, SVG by rendering small), and the pixels are the level the board keeps of
    // every image: offered to it, they are not decoded again when the board is zoomed out.
    auto decode = [bytes = blob.bytes] { return decodeSmallLevel(bytes); };
    const DecodedLevel small = co_await offThread(decode);

    releaseHandle.dismiss();
    BlobStore::instance().offerPixels(handle, small.image, small.natural);
    co_return Asset(newId(), std::move(blob), handle, small.natural.width(),
                    small.natural.height());
}

QCoro::Task<QByteArray> toPng(Asset asset)
{
    const QSize assetSize(qRound(asset.width()), qRound(asset.height()));
    auto draw = [bytes = asset.blob().bytes, assetSize] {
        const DecodedImage decoded = decodeImage(bytes, assetSize);
        QSize size = decoded.naturalSize;
        if (size.width() == 0)
            size.setWidth(assetSize.width());
        if (size.height() == 0)
            size.setHeight(assetSize.height());

        QImage surface(size, QImage::Format_ARGB32);
        if (surface.isNull())
            throw tooLargeToDraw(size);
        surface.fill(Qt::transparent);
        QPainter painter(&surface);
        painter.drawImage(0, 0, decoded.image);
        painter.end();
        return pngOf(surface);
    };
    co_return co_await offThread(draw);
}

QCoro::Task<QByteArray> shownPng(Asset asset, Item item)
{
    const QSize assetSize(qRound(asset.width()), qRound(asset.height()));
    auto draw = [bytes = asset.blob().bytes, assetSize, item] {
        const DecodedImage decoded = decodeImage(bytes, assetSize);
        const QSize size = asShownSize(decoded.image.size(), item);
        // The picture, and the copy of it that the PNG writer makes of premultiplied pixels.
        const qint64 pixels = qint64(size.width()) * size.height();
        const DecodeBudget::Reservation room = DecodeBudget::instance().reserve(2 * 4 * pixels);
        if (!room.held())
            throw tooLargeToDraw(size);
        const QImage shown = imageAsShown(decoded.image, item);
        if (shown.isNull())
            throw tooLargeToDraw(size);
        return pngOf(shown);
    };
    co_return co_await offThread(draw);
}
