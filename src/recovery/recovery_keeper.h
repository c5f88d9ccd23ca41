// Keeps a recovery copy of every modified project of the workspace about a second after its last
// change, removes it when the project ends cleanly, and offers at start-up the copies that
// programs which ended without saving left behind. One instance, made by the start-up code with the
// workspace and outliving neither; UI thread. Its disk work runs on a thread of its own, one step
// at a time, so neither a large import's copy nor a slow disk ever holds up drawing, opening or
// saving, and steps never overtake one another. Opening a project costs it one look at the file's
// identity: the images a copy refers to in the saved file are digested only once the project has
// changed, on threads of their own, and written into its record when they are done.
#pragma once

#include "recovery/recovery_store.h"
#include "workspace/workspace.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

inline constexpr int RECOVERY_DELAY_MS = 1000;
// The first change after a quiet spell (a nudge, a paste) is written this soon: a burst that
// follows waits RECOVERY_DELAY_MS as before, so it costs one write more at most.
inline constexpr int RECOVERY_FIRST_DELAY_MS = 100;
// A long burst of changes (a drag) is still written at least this often.
inline constexpr int RECOVERY_LONGEST_WAIT_MS = 3000;

class RecoveryKeeper final : public QObject
{
    Q_OBJECT
public:
    RecoveryKeeper(Workspace& workspace, const QString& folder, QObject* parent = nullptr);
    // Waits for the running step; copies on disk stay unless endCleanly() was called.
    ~RecoveryKeeper() override;

    // The per-user folder: "recovery" in the application's local data location.
    static QString defaultFolder();
    // This run's folder under the folder's `sessions/`; empty when the store could not be made.
    QString runFolder() const;

    // Asks, once, whether to restore the copies of programs that no longer run: restored as
    // modified tabs, deleted, or (box closed) kept to be offered at the next start. A copy that
    // cannot be restored is named in one error box and the others go on; one restored without
    // some of its images says which in one error box, and its copy stays on disk until the
    // project is saved or given up. Never throws.
    QCoro::Task<> offerLeftovers();
    // The program ends with nothing left to keep (every project saved or given up): this run's
    // copies are deleted. Blocks until the disk work is done.
    void endCleanly();

signals:
    // A step brought the copies on disk up to date with the projects as they were when it began;
    // `bytesWritten` counts every byte the store has written since it was made.
    void updated(qint64 bytesWritten);
    // A step could not write the copies; they are written again at the next change.
    void updateFailed(const QString& reason);

private:
    struct Outcome
    {
        std::optional<QString> failure;
        qint64 bytesWritten = 0;
        // Per project written: the images its record refers to in its saved file without their
        // digests.
        QHash<QString, QList<QByteArray>> undigested;
    };

    void follow(Doc* doc);
    void changed(Doc* doc);
    void prepare(const Doc& doc);
    RecoveryCopy copyOf(const Doc& doc) const;
    // The project was opened from its file or saved to it: the file holds its images.
    void noteFile(const Doc& doc);
    const Doc* docOf(const QString& docId) const;
    // Digests these images of the project's record in the background, then writes it again.
    void digest(const QList<QByteArray>& images, const QString& docId);
    void startDigests();
    void finishDigests();
    void schedule(int delayMs);
    // Watches the saved files of the modified projects: a file changed by another program is
    // checked again at once, so the copy stores what it no longer holds.
    void watchFiles();
    void fileChanged(const QString& path);
    void startUpdate();
    void finishUpdate();

    Workspace& m_workspace;
    QThreadPool m_disk;
    std::unique_ptr<RecoveryStore> m_store;
    QTimer m_timer;
    QElapsedTimer m_pendingSince;
    QElapsedTimer m_lastChange;
    QElapsedTimer m_burstStart;
    QFileSystemWatcher m_watcher;
    QSet<const Doc*> m_followed;
    // Projects whose copy on disk is older than the project.
    QSet<QString> m_stale;
    // Projects that have a copy on disk.
    QSet<QString> m_kept;
    // The update running, and what it writes.
    QFutureWatcher<Outcome> m_update;
    QList<QString> m_writing;
    bool m_again = false;
    bool m_warned = false;
    // Copies restored from claimed runs are in the workspace: once they are written again, the
    // runs they came from are deleted.
    bool m_discardClaims = false;
    // Projects restored without some of their images -> the records they came from.
    QHash<QString, QString> m_held;
    // Per project: its saved file as it was when the project was opened from it or saved to it.
    QHash<QString, KnownFile> m_known;
    // Digests of images that records refer to in saved files: worked out a few at once, in the
    // background, then given to the store with the next update, which writes them into the
    // records of `m_digestFor`. `m_digesting` holds the addresses of the bytes on their way.
    QThreadPool m_digests;
    QFutureWatcher<ImageDigest> m_digestRun;
    QList<QByteArray> m_toDigest;
    QList<ImageDigest> m_learned;
    QSet<const char*> m_digesting;
    QSet<QString> m_digestFor;
};
