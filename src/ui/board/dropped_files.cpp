#include "ui/board/dropped_files.h"

#include "workspace/image_types.h"
#include "workspace/off_thread.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QUrl>

namespace {

QStringList localPaths(const QMimeData& data)
{
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// Image data of its own: the first encoded image format on offer keeps its bytes as they came,
// typed by what they hold where that is an image format the program opens; a bare picture is
// encoded as PNG.
std::optional<DroppedFile> imageData(const QMimeData& data)
{
    const QMimeDatabase types;
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        const QByteArray bytes = data.data(format);
        if (bytes.isEmpty())
            continue;
        const QString suffix = types.mimeTypeForName(format).preferredSuffix();
        const QString sniffed = sniffedImageMime(bytes);
        return DroppedFile{QStringLiteral("image.") +
                               (suffix.isEmpty() ? QStringLiteral("png") : suffix),
                           Blob{bytes, sniffed.isEmpty() ? format : sniffed}};
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG"))
            return DroppedFile{QStringLiteral("image.png"), Blob{png, QStringLiteral("image/png")}};
    }
    return std::nullopt;
}

QList<DroppedFile> readFiles(const QStringList& paths)
{
    QList<DroppedFile> files;
    for (const QString& path : paths) {
        QFile file(path);
        // A file that cannot be read comes through empty and is counted as a failed image.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        files.append(DroppedFile{path, Blob{bytes, imageMimeFor(path, bytes)}});
    }
    return files;
}

QCoro::Task<> readAndAdd(Workspace* workspace, QStringList paths, std::optional<QPointF> point)
{
    auto read = [paths = std::move(paths)] { return readFiles(paths); };
    QList<DroppedFile> files = co_await offThread(std::move(read));
    co_await workspace->addFiles(std::move(files), point);
}

} // namespace

bool carriesFiles(const QMimeData& data)
{
    const QStringList formats = data.formats();
    return !localPaths(data).isEmpty() || data.hasImage() ||
           std::any_of(formats.cbegin(), formats.cend(),
                       [](const QString& f) { return f.startsWith(QLatin1String("image/")); });
}

void addDroppedFiles(Workspace& workspace, const QMimeData& data, std::optional<QPointF> point)
{
    const QStringList paths = localPaths(data);
    if (!paths.isEmpty()) {
        readAndAdd(&workspace, paths, point);
        return;
    }
    if (std::optional<DroppedFile> image = imageData(data))
        workspace.addFiles({*image}, point);
}
