#include "recovery/recovery_keeper.h"

#include "model/app_error.h"
#include "recovery/durable_file.h"
#include "workspace/background_work.h"
#include "workspace/off_thread.h"
#include "workspace/worker_count.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

RecoveryKeeper::RecoveryKeeper(Workspace& workspace, const QString& folder, QObject* parent)
    : QObject(parent), m_workspace(workspace)
{
    // One thread: the store's steps are ordered, and its file system work never competes with the
    // pools that decode images. It works in the background: a frame goes first.
    m_disk.setMaxThreadCount(1);
    m_disk.setThreadPriority(QThread::LowPriority);
    // Half the workers for digests, in the background too: decodes and drawing keep the rest.
    m_digests.setMaxThreadCount(std::max(1, workerCount() / 2));
    m_digests.setThreadPriority(QThread::LowPriority);
    m_store = std::make_unique<RecoveryStore>(folder);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryKeeper::startUpdate);
    connect(&m_update, &QFutureWatcher<Outcome>::finished, this, &RecoveryKeeper::finishUpdate);
    connect(&m_digestRun, &QFutureWatcher<ImageDigest>::finished, this,
            &RecoveryKeeper::finishDigests);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &RecoveryKeeper::fileChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &RecoveryKeeper::fileChanged);
    connect(&workspace, &Workspace::docsChanged, this, [this](const QList<Doc*>& docs) {
        for (Doc* doc : docs)
            follow(doc);
        // A project closed without saving leaves no copy behind for long.
        schedule(0);
        watchFiles();
    });
    for (Doc* doc : workspace.docs())
        follow(doc);
}

RecoveryKeeper::~RecoveryKeeper()
{
    m_digestRun.cancel();
    m_digestRun.waitForFinished();
    m_disk.waitForDone();
}

QString RecoveryKeeper::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/recovery"_s;
}

QString RecoveryKeeper::runFolder() const
{
    // Set when the store is made and never changed, so it may be read beside the disk thread.
    return m_store->runFolder();
}

void RecoveryKeeper::follow(Doc* doc)
{
    if (m_followed.contains(doc))
        return;
    m_followed.insert(doc);
    connect(doc, &QObject::destroyed, this, [this, doc, id = doc->id()] {
        m_followed.remove(doc);
        m_known.remove(id);
        m_digestFor.remove(id);
        RecoveryStore* store = m_store.get();
        m_disk.start([store, id] { store->forget(id); });
    });
    const auto edited = [this, doc] { changed(doc); };
    connect(doc, &Doc::itemsChanged, this, edited);
    connect(doc, &Doc::viewChanged, this, edited);
    connect(doc, &Doc::titleChanged, this, edited);
    connect(doc, &Doc::filePathChanged, this, edited);
    connect(doc, &Doc::dirtyChanged, this, [this, doc](bool dirty) {
        if (dirty) {
            changed(doc);
        } else {
            noteFile(*doc);
            schedule(0); // saved: its copy goes at once
        }
        watchFiles();
    });
    if (doc->dirty())
        changed(doc);
    else
        noteFile(*doc);
}

void RecoveryKeeper::noteFile(const Doc& doc)
{
    m_known.remove(doc.id());
    if (doc.filePath().isEmpty())
        return;
    // The file was read or written a moment ago. Its identity is one look at its metadata, taken
    // here rather than behind the store's steps so that whatever changes the file from now on
    // tells; its images are neither read nor digested unless the project changes.
    KnownFile known{fileIdentity(doc.filePath()), {}};
    if (known.identity.isEmpty())
        return;
    for (const Asset& asset : doc.assets())
        known.images.insert(asset.id(), asset.blob().bytes);
    m_known.insert(doc.id(), std::move(known));
}

RecoveryCopy RecoveryKeeper::copyOf(const Doc& doc) const
{
    const auto known = m_known.constFind(doc.id());
    return RecoveryCopy{doc.id(), doc.filePath(), snapshotProject(doc),
                        known == m_known.cend() ? std::nullopt : std::optional(*known),
                        doc.fileStamp()};
}

void RecoveryKeeper::prepare(const Doc& doc)
{
    // While the update waits for the changes to settle, the store reads what it needs (digests of
    // new images, the check of a saved file that changed against the project), so the copy is
    // durable soon after.
    RecoveryStore* store = m_store.get();
    const RecoveryCopy copy = copyOf(doc);
    m_disk.start([store, copy] {
        yieldToInterface();
        try {
            store->prepare(copy);
        } catch (const std::exception&) {
            // The update that follows meets the same failure and reports it.
        }
    });
}

void RecoveryKeeper::changed(Doc* doc)
{
    if (!doc->dirty())
        return;
    // The first change since the copy was written.
    if (!m_stale.contains(doc->id()))
        prepare(*doc);
    m_stale.insert(doc->id());
    // One edit tells of itself more than once (its items, then that the project is modified): all
    // that comes within the first moment of a burst is the first change.
    if (!m_lastChange.isValid() || m_lastChange.elapsed() >= RECOVERY_DELAY_MS)
        m_burstStart.start();
    m_lastChange.start();
    schedule(m_burstStart.elapsed() < RECOVERY_FIRST_DELAY_MS ? RECOVERY_FIRST_DELAY_MS
                                                              : RECOVERY_DELAY_MS);
}

void RecoveryKeeper::watchFiles()
{
    QSet<QString> wanted;
    for (const Doc* doc : m_workspace.docs()) {
        if (doc->dirty() && !doc->filePath().isEmpty()) {
            const QFileInfo file(doc->filePath());
            wanted.insert(file.absoluteFilePath());
            // A file moved over the saved one is seen in its folder.
            wanted.insert(file.absolutePath());
        }
    }
    QStringList gone;
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            gone.append(path);
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    QStringList added;
    for (const QString& path : std::as_const(wanted)) {
        if (!watched.contains(path))
            added.append(path);
    }
    if (!added.isEmpty())
        m_watcher.addPaths(added);
}

void RecoveryKeeper::fileChanged(const QString& path)
{
    bool any = false;
    for (const Doc* doc : m_workspace.docs()) {
        if (!doc->dirty() || doc->filePath().isEmpty())
            continue;
        const QFileInfo file(doc->filePath());
        if (file.absoluteFilePath() == path || file.absolutePath() == path) {
            m_stale.insert(doc->id());
            any = true;
        }
    }
    if (any)
        schedule(RECOVERY_FIRST_DELAY_MS);
    // A file replaced or removed is no longer watched; its path is watched again.
    watchFiles();
}

void RecoveryKeeper::schedule(int delayMs)
{
    if (!m_timer.isActive()) {
        m_pendingSince.start();
        m_timer.start(delayMs);
    } else if (delayMs < m_timer.remainingTime() ||
               m_pendingSince.elapsed() + delayMs <= RECOVERY_LONGEST_WAIT_MS) {
        m_timer.start(delayMs);
    }
}

void RecoveryKeeper::startUpdate()
{
    if (m_update.isRunning()) {
        m_again = true;
        return;
    }
    // Snapshots share the items and the image bytes with the projects: taking them costs next to
    // nothing here, and everything else happens on the store's thread.
    QList<RecoveryCopy> copies;
    QSet<QString> keep;
    for (const Doc* doc : m_workspace.docs()) {
        if (!doc->dirty())
            continue;
        keep.insert(doc->id());
        if (m_stale.contains(doc->id()))
            copies.append(copyOf(*doc));
    }
    m_stale.clear();
    // A project restored without some images is kept as its record until it is saved or given up.
    QStringList settled;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (keep.contains(it.key())) {
            ++it;
        } else {
            settled.append(it.value());
            it = m_held.erase(it);
        }
    }
    if (copies.isEmpty() && keep == m_kept && !m_discardClaims && settled.isEmpty())
        return;
    m_writing.clear();
    for (const RecoveryCopy& copy : std::as_const(copies))
        m_writing.append(copy.docId);
    m_kept = keep;
    const bool discardClaims = std::exchange(m_discardClaims, false);
    const QList<ImageDigest> learned = std::exchange(m_learned, {});
    for (const ImageDigest& digest : learned)
        m_digesting.remove(digest.bytes.constData());
    RecoveryStore* store = m_store.get();
    m_update.setFuture(
        QtConcurrent::run(&m_disk, [store, copies, keep, discardClaims, settled, learned] {
            yieldToInterface();
            Outcome outcome;
            try {
                store->learn(learned);
                store->update(copies, keep);
                for (const RecoveryCopy& copy : copies) {
                    if (!store->undigested(copy.docId).isEmpty())
                        outcome.undigested.insert(copy.docId, store->undigested(copy.docId));
                }
                // The restored projects are on disk again under this run: the runs they came from
                // may go.
                if (discardClaims)
                    store->discardClaims();
                if (!settled.isEmpty())
                    store->settle(settled);
            } catch (const std::exception& error) {
                outcome.failure = QString::fromUtf8(error.what());
            }
            outcome.bytesWritten = store->bytesWritten();
            return outcome;
        }));
}

void RecoveryKeeper::finishUpdate()
{
    const Outcome outcome = m_update.result();
    if (outcome.failure) {
        // Written again at the next change; editing goes on whatever the disk does.
        for (const QString& id : std::as_const(m_writing))
            m_stale.insert(id);
        m_kept.clear();
        if (!m_warned)
            m_workspace.flash(u"Recovery copies cannot be written"_s);
        m_warned = true;
        qWarning("recovery copies not written: %s", qUtf8Printable(*outcome.failure));
        emit updateFailed(*outcome.failure);
    } else {
        m_warned = false;
        for (auto it = outcome.undigested.cbegin(); it != outcome.undigested.cend(); ++it)
            digest(it.value(), it.key());
        emit updated(outcome.bytesWritten);
    }
    if (std::exchange(m_again, false))
        startUpdate();
}

const Doc* RecoveryKeeper::docOf(const QString& docId) const
{
    for (const Doc* doc : m_workspace.docs()) {
        if (doc->id() == docId)
            return doc;
    }
    return nullptr;
}

void RecoveryKeeper::digest(const QList<QByteArray>& images, const QString& docId)
{
    if (!docOf(docId))
        return;
    m_digestFor.insert(docId);
    for (const QByteArray& bytes : images) {
        if (!m_digesting.contains(bytes.constData())) {
            m_digesting.insert(bytes.constData());
            m_toDigest.append(bytes);
        }
    }
    startDigests();
}

void RecoveryKeeper::startDigests()
{
    if (m_digestRun.isRunning() || m_toDigest.isEmpty())
        return;
    m_digestRun.setFuture(QtConcurrent::mapped(&m_digests, std::exchange(m_toDigest, {}),
                                               [](const QByteArray& bytes) {
                                                   yieldToInterface();
                                                   return ImageDigest{bytes, storeKeyOf(bytes)};
                                               }));
}

void RecoveryKeeper::finishDigests()
{
    const QFuture<ImageDigest> run = m_digestRun.future();
    if (run.isCanceled())
        return;
    m_learned.append(run.results());
    if (!m_toDigest.isEmpty()) {
        startDigests();
        return;
    }
    // Every record that waited for digests is written again with them.
    bool any = false;
    for (const QString& id : std::exchange(m_digestFor, {})) {
        const Doc* doc = docOf(id);
        if (doc && doc->dirty()) {
            m_stale.insert(id);
            any = true;
        }
    }
    if (any && !m_timer.isActive())
        schedule(0);
}

QCoro::Task<> RecoveryKeeper::offerLeftovers()
{
    RecoveryStore* store = m_store.get();
    try {
        auto claim = [store] { return store->claimLeftovers(); };
        const QList<Leftover> leftovers = co_await offThread(std::move(claim), &m_disk);
        if (leftovers.isEmpty())
            co_return;
        const RestoreAnswer answer =
            co_await m_workspace.bridge().askRestore(int(leftovers.size()));
        if (answer != RestoreAnswer::Restore) {
            auto settle = [store, answer] {
                if (answer == RestoreAnswer::Discard)
                    store->discardClaims();
                else
                    store->releaseClaims();
                return true;
            };
            co_await offThread(std::move(settle), &m_disk);
            co_return;
        }
        for (const Leftover& leftover : leftovers) {
            std::optional<RestoredCopy> restored;
            QString failure;
            try {
                auto load = [store, leftover] { return store->load(leftover); };
                RestoredCopy copy = co_await offThread(std::move(load), &m_disk);
                restored = std::move(copy);
            } catch (const AppError& error) {
                failure = error.message();
            }
            if (!restored) {
                co_await m_workspace.bridge().showError(failure);
                continue;
            }
            Doc* doc = makeProjectDoc(restored->content).release();
            doc->setFilePath(restored->filePath);
            // Its save then asks before replacing a file that another program changed since.
            doc->setFileStamp(restored->fileStamp);
            doc->setDirty(true);
            m_workspace.adoptDoc(doc);
            if (!restored->incomplete.isEmpty()) {
                m_held.insert(doc->id(), restored->recordPath);
                co_await m_workspace.bridge().showError(restored->incomplete);
            }
        }
    } catch (const AppError& error) {
        // Reading the recovery folder failed as a whole: nothing is restored, nothing deleted, and
        // the copies are offered again at the next start.
        qWarning("recovery copies not offered: %s", error.what());
        co_return;
    }
    m_discardClaims = true;
    schedule(0);
}

void RecoveryKeeper::endCleanly()
{
    m_timer.stop();
    m_digestRun.cancel();
    m_disk.waitForDone();
    RecoveryStore* store = m_store.get();
    QtConcurrent::run(&m_disk, [store] {
        try {
            store->end();
        } catch (const std::exception& error) {
            qWarning("recovery copies not removed: %s", error.what());
        }
    }).waitForFinished();
}
