/*
 * Turns an image's id into a stem and its MIME type into an extension, joins the two, and settles
 * clashes in list order against the names already given out. The disk is never looked at, so
 * checking for files already in the folder is the caller's part.
 */
#include "tool/extracted_names.h"

#include <QHash>
#include <QMimeDatabase>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MOST_NAME_CHARACTERS = 100;

const QHash<QString, QString> EXTENSION_BY_MIME = {
    {u"image/png"_s, u"png"_s},
    {u"image/jpeg"_s, u"jpg"_s},
    {u"image/gif"_s, u"gif"_s},
    {u"image/webp"_s, u"webp"_s},
    {u"image/bmp"_s, u"bmp"_s},
    {u"image/svg+xml"_s, u"svg"_s},
    {u"image/avif"_s, u"avif"_s},
    {u"image/x-icon"_s, u"ico"_s},
    {u"image/vnd.microsoft.icon"_s, u"ico"_s},
};

bool isSafe(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_';
}

QString safeStem(const QString& id)
{
    QString stem;
    // A dot is kept only once the stem holds something: "..a" becomes "_.a".
    for (const QChar c : id.left(MOST_NAME_CHARACTERS))
        stem += isSafe(c) || (c == u'.' && !stem.isEmpty()) ? c : u'_';
    return stem.isEmpty() ? u"image"_s : stem;
}

} // namespace

QString extensionForMime(const QString& mime)
{
    const QString known = EXTENSION_BY_MIME.value(mime.toLower());
    if (!known.isEmpty())
        return known;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mime);
    QString suffix;
    for (const QChar c : type.isValid() ? type.preferredSuffix() : QString()) {
        // One unsafe character gives up the whole suffix, and a dot counts as unsafe here, so
        // "tar.gz" becomes "bin".
        if (!isSafe(c))
            return u"bin"_s;
        suffix += c;
    }
    return suffix.isEmpty() ? u"bin"_s : suffix;
}

QStringList extractedNames(const QList<StoredImage>& images)
{
    QStringList names;
    QSet<QString> taken;
    for (const StoredImage& image : images) {
        const QString stem = safeStem(image.id);
        const QString extension = u'.' + extensionForMime(image.blob.type);
        QString name = stem + extension;
        // PNG images with ids "a", "A" and "a" become "a.png", "A-2.png" and "a-3.png".
        for (int copy = 2; taken.contains(name.toLower()); ++copy)
            name = stem + u'-' + QString::number(copy) + extension;
        taken.insert(name.toLower());
        names.append(name);
    }
    return names;
}
