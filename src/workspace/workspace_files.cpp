// Opening, importing and saving: how projects and images come into the workspace and how projects
// go out to disk.
#include "model/app_error.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "workspace/image_loader.h"
#include "workspace/image_types.h"
#include "workspace/lost_images.h"
#include "workspace/off_thread.h"
#include "workspace/paths.h"
#include "workspace/workspace.h"

#include <memory>
#include <vector>

namespace {

// Reads a project file's bytes on a worker; only the document itself is made on the UI thread.
QCoro::Task<Doc*> decodeOffThread(QByteArray bytes, QString name)
{
    auto read = [bytes = std::move(bytes), name = std::move(name)] {
        return readProject(bytes, name);
    };
    const ProjectContent content = co_await offThread(std::move(read));
    // Nothing owns the document from here until adoptDoc gives it a parent.
    co_return makeProjectDoc(content).release();
}

} // namespace

// Projects are opened as the loop meets them and images are held back until it ends. An image
// dropped together with a project therefore lands in that project once it has opened, whichever of
// the two came first.
QCoro::Task<> Workspace::addFiles(QList<DroppedFile> files, std::optional<QPointF> point)
{
    QList<Blob> images;
    for (const DroppedFile& file : std::as_const(files)) {
        if (extOf(file.name) != PROJECT_EXT) {
            images.append(file.blob);
            continue;
        }
        // One guard per file: a project that cannot be read shows its error and the loop goes on.
        // The lambda's captures stay alive across its waits because guard keeps the function in
        // its own frame.
        co_await guard([this, &file]() -> QCoro::Task<> {
            const QString name = stem(file.name);
            Doc* doc = co_await decodeOffThread(file.blob.bytes, name);
            // The empty path makes the first save ask where to write.
            openDoc(doc, QString());
        });
    }
    if (!images.isEmpty())
        co_await addImages(images, point);
}

QCoro::Task<> Workspace::addImages(QList<Blob> images, std::optional<QPointF> point)
{
    // Fixed before the first wait, so switching projects during the decoding does not redirect the
    // images.
    const QPointer<Doc> target = active();
    if (!target || images.isEmpty())
        co_return;

    // Every decode starts at once; the results are then collected in input order.
    std::vector<QCoro::Task<Asset>> decoding;
    decoding.reserve(images.size());
    for (const Blob& image : std::as_const(images))
        decoding.push_back(loadImageAsset(image));
    QList<Asset> decoded;
    int failed = 0;
    for (QCoro::Task<Asset>& task : decoding) {
        // A failed image is only counted, so the others are still placed.
        try {
            const Asset asset = co_await std::move(task);
            decoded.append(asset);
        } catch (const std::exception&) {
            ++failed;
        }
    }

    // These assets never reach place, so their blob store entries are released here.
    if (!isOpen(target)) {
        // The project was closed while its images were decoding.
        for (const Asset& asset : std::as_const(decoded))
            BlobStore::instance().release(asset.url());
        co_return;
    }
    if (failed == 1)
        flash(QStringLiteral("1 file could not be read as an image"));
    else if (failed > 1)
        flash(QStringLiteral("%1 files could not be read as an image").arg(failed));
    // Without a point the images go to the middle of the view: (400, 300) in an 800 x 600
    // viewport, turned into world coordinates. The view is read after the decoding, so a pan made
    // meanwhile counts.
    const QPointF at =
        point.value_or(target->toWorld(QPointF(m_viewport.w / 2.0, m_viewport.h / 2.0)));
    target->place(decoded, at, m_viewport);
}

QCoro::Task<> Workspace::openDialog()
{
    // This guard covers the dialog itself; openPaths guards the reading of each file separately.
    co_await guard([this]() -> QCoro::Task<> {
        const QStringList paths = co_await m_bridge.pickOpenPaths();
        co_await openPaths(paths);
    });
}

QCoro::Task<> Workspace::openProjectFile(QString path)
{
    co_await guard([this, &path]() -> QCoro::Task<> {
        // Taken before the read: a change between the two is then seen at the next save.
        const std::optional<FileStamp> stamp = co_await m_bridge.fileStamp(path);
        QByteArray bytes = co_await m_bridge.readProjectFile(path);
        const QString name = stem(path);
        Doc* doc = co_await decodeOffThread(std::move(bytes), name);
        doc->setFileStamp(stamp);
        openDoc(doc, path);
    });
}

QCoro::Task<> Workspace::openPaths(QStringList paths)
{
    QList<Blob> images;
    for (const QString& path : std::as_const(paths)) {
        if (extOf(path) != PROJECT_EXT) {
            co_await guard([this, &path, &images]() -> QCoro::Task<> {
                const QByteArray bytes = co_await m_bridge.readFile(path);
                images.append(Blob{bytes, imageMimeFor(path, bytes)});
            });
            continue;
        }
        // Searched afresh for each path, since the waits may change the list. A path given twice
        // is opened once and then activated, provided its text is the same.
        const auto open = std::find_if(m_docs.cbegin(), m_docs.cend(),
                                       [&](const Doc* doc) { return doc->filePath() == path; });
        if (open != m_docs.cend())
            activate(*open);
        else
            co_await openProjectFile(path);
    }
    co_await addImages(images, std::nullopt);
}

void Workspace::openDoc(Doc* doc, const QString& path)
{
    doc->setFilePath(path);
    adoptDoc(doc);
    flash(QStringLiteral("Opened %1").arg(doc->title()));
    if (!path.isEmpty())
        emit projectFileOpened(doc);
}

void Workspace::adoptDoc(Doc* doc)
{
    // A blank project is replaced only when it stands alone. Between setDocs and setActiveId
    // below, active() is null, because the old id is no longer in the list. The old document is
    // disposed last, once nothing here leads to it.
    Doc* current = active();
    if (current && current->isBlank() && m_docs.size() == 1) {
        doc->setParent(this);
        setDocs({doc});
        setActiveId(doc->id());
        current->dispose();
        current->deleteLater();
    } else {
        addDoc(doc);
    }
}

QCoro::Task<std::optional<QString>> Workspace::savePath(QPointer<Doc> project, bool saveAs)
{
    const QString path = project->filePath();
    if (!saveAs && !path.isEmpty())
        co_return path;
    const QString proposal = project->title() + QStringLiteral(".olvarent");
    const std::optional<QString> chosen = co_await m_bridge.pickSavePath(proposal);
    if (!chosen || !isOpen(project))
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<std::pair<QString, CheckedWrite>>>
Workspace::writeProject(QPointer<Doc> project, QString path, QList<QByteArray> parts)
{
    // Only the file the project came from has a version to keep to; any other path was chosen in
    // the save dialog, which asked before replacing what is there.
    std::optional<FileStamp> expected;
    if (path == project->filePath())
        expected = project->fileStamp();
    for (;;) {
        CheckedWrite written = co_await m_bridge.writeFileUnlessChanged(path, parts, expected);
        if (!written.changed)
            co_return std::pair{path, written};
        if (!isOpen(project))
            co_return std::nullopt;
        // A save of this project that ran before this one changed the file: keep to its version.
        if (path == project->filePath() && project->fileStamp() != expected) {
            expected = project->fileStamp();
            continue;
        }
        setBusy(false);
        const ReplaceAnswer answer = co_await m_bridge.askReplaceChanged(project->title());
        if (answer == ReplaceAnswer::Cancel || !isOpen(project))
            co_return std::nullopt;
        if (answer == ReplaceAnswer::SaveAs) {
            const std::optional<QString> chosen = co_await savePath(project, true);
            if (!chosen)
                co_return std::nullopt;
            path = *chosen;
        }
        // Replace overwrites what is there now, as does a path the save dialog asked about.
        expected = std::nullopt;
        setBusy(true);
    }
}

QCoro::Task<bool> Workspace::save(Doc* doc, bool saveAs)
{
    const QPointer<Doc> project = doc ? doc : active();
    if (!project)
        co_return false;
    bool saved = false;
    co_await guard([this, &project, saveAs, &saved]() -> QCoro::Task<> {
        const std::optional<QString> path = co_await savePath(project, saveAs);
        if (!path)
            co_return;
        setBusy(true);
        // The items are taken now: edits made while the file is written go into the next save.
        ProjectSnapshot snapshot = snapshotProject(*project);
        const ItemList written = snapshot.items;
        const QString title = snapshot.title;
        const QList<Asset> assets = snapshot.assets;
        // Off the UI thread: making sure of a mapped file may wait for its copy.
        auto encode = [snapshot = std::move(snapshot)] {
            if (!mappedBytesIntact(imageBytes(snapshot.assets)))
                refuseLostImages(snapshot.title, snapshot.assets);
            return encodeProjectParts(snapshot);
        };
        QList<QByteArray> parts = co_await offThread(std::move(encode));
        std::optional<std::pair<QString, CheckedWrite>> result;
        try {
            result = co_await writeProject(project, *path, std::move(parts));
        } catch (const AppError&) {
            // Images lost while the file was written are named rather than the host's reason.
            refuseLostImages(title, assets);
            throw;
        }
        if (!result)
            co_return;
        const auto& [target, write] = *result;
        saved = true;
        if (isOpen(project)) {
            project->setFilePath(target);
            project->setFileStamp(write.stamp);
            project->setTitle(stem(target));
            project->setDirty(project->items() != written);
        }
        flash(QStringLiteral("Saved %1").arg(baseName(target)));
    });
    co_return saved;
}
