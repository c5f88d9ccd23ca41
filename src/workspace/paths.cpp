/*
 * Answers questions about file names by text search alone, without touching the disk. mimeFor
 * relies on the lower-casing in extOf to match its table, and stem relies on baseName to keep dots
 * in folder names out of its search.
 */
#include "workspace/paths.h"

#include <QHash>

const QStringList IMAGE_EXTS = {
    QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
    QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
    QStringLiteral("svg"), QStringLiteral("avif"), QStringLiteral("ico"),
};

namespace {
const QHash<QString, QString> MIME_BY_EXT = {
    {QStringLiteral("png"), QStringLiteral("image/png")},
    {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
    {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
    {QStringLiteral("gif"), QStringLiteral("image/gif")},
    {QStringLiteral("webp"), QStringLiteral("image/webp")},
    {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
    {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
    {QStringLiteral("avif"), QStringLiteral("image/avif")},
    {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
};
} // namespace

QString extOf(const QString& path)
{
    // Without a "." the search gives -1, so the text is taken from 0; "a.b/c" gives "b/c".
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

QString mimeFor(const QString& path)
{
    return MIME_BY_EXT.value(extOf(path), QStringLiteral("application/octet-stream"));
}

QString baseName(const QString& path)
{
    const qsizetype separator =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1);
}

QString stem(const QString& path)
{
    const QString base = baseName(path);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // "a." keeps its dot, while ".png" has its only dot at 0 and gives an empty stem.
    if (dot < 0 || dot == base.size() - 1)
        return base;
    return base.left(dot);
}
