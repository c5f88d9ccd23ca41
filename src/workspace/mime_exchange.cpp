#include "workspace/mime_exchange.h"

#include "model/item_fields.h"
#include "workspace/image_loader.h"
#include "workspace/image_types.h"
#include "workspace/off_thread.h"
#include "workspace/workspace.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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
        // A file that cannot be read comes through empty and is counted as a failed image. So does
        // anything but a regular file: a pipe would hold this worker until something writes to it,
        // and a device such as /dev/zero never ends.
        QFile file(path);
        const bool readable = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
        const QByteArray bytes = readable ? file.readAll() : QByteArray();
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

void Workspace::addMimeData(const QMimeData& data, std::optional<QPointF> point)
{
    const QStringList paths = localPaths(data);
    if (!paths.isEmpty()) {
        readAndAdd(this, paths, point);
        return;
    }
    if (std::optional<DroppedFile> image = imageData(data))
        addFiles({*image}, point);
}

void Workspace::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !carriesFiles(*data)) {
        flash(QStringLiteral("Clipboard has no image"));
        return;
    }
    addMimeData(*data, m_pointer);
}

QCoro::Task<> Workspace::copySelected()
{
    Doc* project = active();
    if (!project)
        co_return;
    const ItemList selected = project->selectedItems();
    if (selected.isEmpty())
        co_return;
    const auto found = project->assets().constFind(selected.last().assetId);
    if (found == project->assets().constEnd())
        co_return;
    const Asset asset = *found;
    const Item item = selected.last();
    co_await guard([this, &asset, &item]() -> QCoro::Task<> {
        // An item that shows its image as it is copies the image; any other, what it shows.
        QByteArray png = asset.blob().bytes;
        if (!showsPlainly(item))
            png = co_await shownPng(asset, item);
        else if (asset.blob().type != QLatin1String("image/png"))
            png = co_await toPng(asset);
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
        flash(QStringLiteral("Image copied"));
    });
}

void Workspace::copyText(const QString& text, const QString& notice)
{
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
    flash(notice);
}
