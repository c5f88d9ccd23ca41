#include "workspace/image_types.h"

#include "workspace/paths.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QXmlStreamReader>

namespace {

const QString UNKNOWN = QStringLiteral("application/octet-stream");

// The formats QImageReader names by content, for the program's own image types.
const QHash<QByteArray, QString> MIME_BY_FORMAT = {
    {"png", QStringLiteral("image/png")},     {"jpeg", QStringLiteral("image/jpeg")},
    {"jpg", QStringLiteral("image/jpeg")},    {"gif", QStringLiteral("image/gif")},
    {"webp", QStringLiteral("image/webp")},   {"bmp", QStringLiteral("image/bmp")},
    {"svg", QStringLiteral("image/svg+xml")}, {"avif", QStringLiteral("image/avif")},
    {"ico", QStringLiteral("image/x-icon")},
};

// Qt's SVG reader claims every XML document; a drawing is one whose first element is <svg>.
bool isSvgDocument(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name() == QLatin1String("svg");
    }
    return false;
}

} // namespace

QString sniffedImageMime(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    const QString type = MIME_BY_FORMAT.value(format);
    if (format == "svg" && !isSvgDocument(bytes))
        return {};
    return type;
}

QString imageMimeFor(const QString& name, const QByteArray& bytes)
{
    // The bytes are what a copy or a saved project hands on, so their own format wins over a name
    // that a download or a rename got wrong.
    const QString sniffed = sniffedImageMime(bytes);
    if (!sniffed.isEmpty())
        return sniffed;
    const QString byName = mimeFor(name);
    if (byName != UNKNOWN)
        return byName;
    const QMimeType guessed = QMimeDatabase().mimeTypeForFileNameAndData(name, bytes);
    return guessed.isDefault() ? UNKNOWN : guessed.name();
}
