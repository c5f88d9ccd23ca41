#include "recovery/recovery_keeper.h"

#include "model/app_error.h"
#include "workspace/background_work.h"
#include "workspace/off_thread.h"

#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

RecoveryKeeper::RecoveryKeeper(Workspace& workspace, const QString& folder, QObject* parent)
    : QObject(parent), m_workspace(workspace)
{
    // One thread: the store's steps are ordered, and its file system work never competes with the
    // pools that decode images. It works in the background: a frame goes first.
    m_disk.setMaxThreadCount(1);
    m_disk.setThreadPriority(QThread::LowPriority);
    m_store = std::make_unique<RecoveryStore>(folder);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryKeeper::startUpdate);
    connect(&m_update, &QFutureWatcher<Outcome>::finished, this, &RecoveryKeeper::finishUpdate);
    connect(&workspace, &Workspace::docsChanged, this, [this](const QList<Doc*>& docs) {
        for (Doc* doc : docs)
            follow(doc);
        // A project closed without saving leaves no copy behind for long.
        schedule(0);
    });
    for (Doc* doc : workspace.docs())
        follow(doc);
}

RecoveryKeeper::~RecoveryKeeper()
{
    m_disk.waitForDone();
}

QString RecoveryKeeper::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + u"/recovery"_s;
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
    connect(doc, &QObject::destroyed, this, [this, doc] { m_followed.remove(doc); });
    const auto edited = [this, doc] { changed(doc); };
    connect(doc, &Doc::itemsChanged, this, edited);
    connect(doc, &Doc::viewChanged, this, edited);
    connect(doc, &Doc::titleChanged, this, edited);
    connect(doc, &Doc::filePathChanged, this, edited);
    connect(doc, &Doc::dirtyChanged, this, [this, doc](bool dirty) {
        if (dirty)
            changed(doc);
        else
            schedule(0); // saved: its copy goes at once
    });
    if (doc->dirty())
        changed(doc);
}

void RecoveryKeeper::changed(Doc* doc)
{
    if (!doc->dirty())
        return;
    if (!m_stale.contains(doc->id())) {
        // The first change since the copy was written: while the update waits for the changes to
        // settle, the store reads what it needs (digests of new images, the check of a saved file
        // against the project, which reads the whole file once), so the copy is durable soon after.
        RecoveryStore* store = m_store.get();
        const RecoveryCopy copy{doc->id(), doc->filePath(), snapshotProject(*doc)};
        m_disk.start([store, copy] {
            yieldToInterface();
            try {
                store->prepare(copy);
            } catch (const std::exception&) {
                // The update that follows meets the same failure and reports it.
            }
        });
    }
    m_stale.insert(doc->id());
    schedule(RECOVERY_DELAY_MS);
}

void RecoveryKeeper::schedule(int delayMs)
{
    if (!m_timer.isActive()) {
        m_pendingSince.start();
        m_timer.start(delayMs);
    } else if (delayMs < m_timer.remainingTime()
               || m_pendingSince.elapsed() + delayMs <= RECOVERY_LONGEST_WAIT_MS) {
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
            copies.append(RecoveryCopy{doc->id(), doc->filePath(), snapshotProject(*doc)});
    }
    m_stale.clear();
    if (copies.isEmpty() && keep == m_kept && !m_discardClaims)
        return;
    m_writing.clear();
    for (const RecoveryCopy& copy : std::as_const(copies))
        m_writing.append(copy.docId);
    m_kept = keep;
    const bool discardClaims = std::exchange(m_discardClaims, false);
    RecoveryStore* store = m_store.get();
    m_update.setFuture(QtConcurrent::run(&m_disk, [store, copies, keep, discardClaims] {
        yieldToInterface();
        Outcome outcome;
        try {
            store->update(copies, keep);
            // The restored projects are on disk again under this run: the runs they came from
            // may go.
            if (discardClaims)
                store->discardClaims();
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
        emit updated(outcome.bytesWritten);
    }
    if (std::exchange(m_again, false))
        startUpdate();
}

QCoro::Task<> RecoveryKeeper::offerLeftovers()
{
    RecoveryStore* store = m_store.get();
    try {
        auto claim = [store] { return store->claimLeftovers(); };
        const QList<Leftover> leftovers = co_await offThread(std::move(claim), &m_disk);
        if (leftovers.isEmpty())
            co_return;
        const RestoreAnswer answer = co_await m_workspace.bridge().askRestore(int(leftovers.size()));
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
            doc->setDirty(true);
            m_workspace.adoptDoc(doc);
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
