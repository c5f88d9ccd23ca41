/*
 * Finds the assets whose bytes are known to be lost and turns their ids into one sentence for the
 * user. The sentence is left open at the end so that each caller can add what follows from the
 * loss; refuseLostImages adds that the save was refused and throws before anything else happens.
 */
#include "workspace/lost_images.h"

#include "model/app_error.h"
#include "project/mapped_file.h"

namespace {

// More ids than this make the message too long to read; the rest are left to "...".
constexpr qsizetype IDS_NAMED = 5;

} // namespace

QList<QByteArray> imageBytes(const QList<Asset>& assets)
{
    QList<QByteArray> bytes;
    bytes.reserve(assets.size());
    for (const Asset& asset : assets)
        bytes.append(asset.blob().bytes);
    return bytes;
}

QStringList lostImageIds(const QList<Asset>& assets)
{
    QStringList ids;
    for (const Asset& asset : assets) {
        if (mappedBytesLost(asset.blob().bytes))
            ids.append(asset.id());
    }
    return ids;
}

QString lostImagesText(const QString& title, const QStringList& ids)
{
    QString named = ids.mid(0, IDS_NAMED).join(QStringLiteral(", "));
    if (ids.size() > IDS_NAMED)
        named += QStringLiteral(", ...");
    // The number goes in as text so that one arg call fills both places in a single pass; a title
    // that itself holds "%1" stays as it is.
    const QString counted =
        ids.size() == 1
            ? QStringLiteral("1 image of \"%1\" was").arg(title)
            : QStringLiteral("%1 images of \"%2\" were").arg(QString::number(ids.size()), title);
    return counted + QStringLiteral(" lost when another program changed its file: ") + named;
}

void refuseLostImages(const QString& title, const QList<Asset>& assets)
{
    const QStringList ids = lostImageIds(assets);
    if (!ids.isEmpty())
        throw AppError(lostImagesText(title, ids) + QStringLiteral(". The project was not saved."));
}
