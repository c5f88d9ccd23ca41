// The recovery folder of the running program: copies of its modified projects kept for a crash, and
// the copies that programs which no longer run left behind. Made on the UI thread, then used only
// by the recovery worker thread (one call at a time); every call may block on the disk. The
// digests of a large project's images are spread over a few helper threads of its own.
//
// The folder holds `images/` (image bytes named by their digest, shared by every copy of every
// program), `images.lock` (held while entries are placed and records written, and while unused
// entries are deleted, so that no program deletes an entry another is about to refer to), and
// `sessions/` with one folder per program run, locked by `sessions/<run>.lock` for as long as the
// program runs. A run's folder holds one `<project id>.record` per modified project.
//
// Contract:
// - A record refers only to store entries that are on disk, or to stretches of the project's saved
//   file checked against the bytes the project holds; a record is written durably after its
//   entries.
// - Another program's copies are read or deleted only under that run's lock, taken when its
//   program no longer runs; a live program's copies are never touched.
// - Entries no copy refers to are deleted when a copy goes; when any record cannot be read, none
//   are, since its entries cannot be known.
// - A stretch of a saved file is restored when its bytes have the digest the record holds; the
//   file's identity only spares digesting them again. A copy is restored with what it still has,
//   and one that is not whole is kept until its project is saved or given up.
// - A saved file whose identity is still the one known when its project was opened or saved is
//   taken to hold the images the project held then, unread: the record refers to them by place
//   alone, so a restore takes them while the file's identity is unchanged, until learn() has
//   their digests and the next update writes those in.
#pragma once

#include "model/file_stamp.h"
#include "project/project_file.h"
#include "recovery/recovery_record.h"

#include <QHash>
#include <QList>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <vector>

// What is known of a project's saved file without reading it: its fileIdentity() when the project
// was opened from it or saved to it, and the images (asset id -> bytes) the project held then,
// which the file held too.
struct KnownFile
{
    QByteArray identity;
    QHash<QString, QByteArray> images;
};

// One modified project as a save would write it, with its id and its file's path, and what is
// known of that file, if anything.
struct RecoveryCopy
{
    QString docId;
    QString filePath;
    ProjectSnapshot snapshot;
    std::optional<KnownFile> known;
    // The version of the project's file it was opened from or last saved to.
    std::optional<FileStamp> fileStamp;
};

// The digest of one image's bytes, worked out away from the store's thread.
struct ImageDigest
{
    QByteArray bytes;
    QByteArray key;
};

// A copy that a program which no longer runs left behind.
struct Leftover
{
    QString recordPath;
    // Empty when the record cannot be read.
    QString title;
};

// A copy read back: the project file's content, and its file's path. A copy restored without some
// of its images has them with no bytes, says so in `incomplete`, and its record stays on disk
// until settle() is called for it.
struct RestoredCopy
{
    ProjectContent content;
    QString filePath;
    QString incomplete;
    QString recordPath;
    // The version of the file the copy's project came from, which its next save expects to find.
    std::optional<FileStamp> fileStamp;
};

class RecoveryStore final
{
public:
    // Takes this run's lock and makes its folder; never fails: when either cannot be done, ready()
    // is false and every update fails.
    explicit RecoveryStore(QString folder);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    bool ready() const { return m_lock != nullptr; }
    const QString& folder() const { return m_root; }
    const QString& runFolder() const { return m_runFolder; }
    // Every byte written since the store was made: entries, records and their temporary files.
    qint64 bytesWritten() const { return m_bytesWritten; }

    // Writes the copies of `changed` and deletes those of this run's projects not in `keep`.
    // Throws AppError when the folder cannot be written; what was on disk stays.
    void update(const QList<RecoveryCopy>& changed, const QSet<QString>& keep);
    // The images that the project's record on disk refers to in its saved file without their
    // digests: what learn() is to be given.
    QList<QByteArray> undigested(const QString& docId) const { return m_undigested.value(docId); }
    // Digests worked out elsewhere; the records written next hold them.
    void learn(const QList<ImageDigest>& digests);
    // Does ahead what the next update of this copy will need: the digests of its images and the
    // check of its saved file, kept until the copy is written or forgotten. Writes nothing.
    void prepare(const RecoveryCopy& copy);
    // The project is closed: what was prepared for it goes.
    void forget(const QString& docId);
    // Deletes every copy of this run, its folder and its lock.
    void end();

    // Locks the run of every program that no longer runs and lists its copies; a run without any
    // is deleted at once.
    QList<Leftover> claimLeftovers();
    // A claimed copy, read and checked; what of its images is missing is left without bytes.
    // Throws AppError naming the project when its record cannot be read.
    RestoredCopy load(const Leftover& leftover);
    // Unlocks the claimed runs: their copies are offered again at the next start.
    void releaseClaims();
    // Deletes the claimed runs and the entries only they used, but for the records of copies
    // restored without some of their images.
    void discardClaims();
    // The projects restored from these records were saved or given up: the records go too.
    void settle(const QStringList& recordPaths);

private:
    struct CheckedBytes
    {
        QByteArray bytes;
        bool same = false;
    };
    // What of a project's saved file is known to hold the bytes of its images.
    struct FileImages
    {
        QByteArray identity;
        // Asset id -> where its bytes are in the file and how many.
        QHash<QString, std::pair<qint64, qint64>> table;
        QHash<QString, CheckedBytes> checked;
    };
    struct KnownKey
    {
        QByteArray bytes;
        QByteArray key;
    };
    struct Claim
    {
        QString folder;
        std::unique_ptr<QLockFile> lock;
        // Records of copies restored without some of their images, kept until settled.
        QSet<QString> held;
    };

    // Also gives, in `undigested`, the images the record refers to in the saved file by place
    // alone.
    // Throws AppError("The recovery copy is damaged.") for anything but a whole record file.
    static RecoveryRecord readRecord(const QString& path);
    RecoveryRecord recordOf(const RecoveryCopy& copy, QHash<QByteArray, QByteArray>& entries,
                            QList<QByteArray>* undigested = nullptr);
    // Digests the images not digested yet and compares those the saved file should hold, all at
    // once, so that recordOf finds every answer known.
    void readAhead(FileImages* file, const QString& path, const QList<Asset>& assets);
    QByteArray keyOf(const QByteArray& bytes);
    // Whether the project's file holds these bytes at the returned position.
    std::optional<qint64> placeInFile(FileImages& file, const QString& path, const Asset& asset);
    void writeRecord(const QString& docId, const RecoveryRecord& record);
    // Forgets the digests of bytes that neither `shown` nor any record or prepared copy holds.
    void dropUnusedKeys(const QSet<const char*>& shown);
    bool entryPresent(const QByteArray& key, qint64 length) const;
    void collectGarbage();
    void deleteRun(const QString& folder);
    QString entryPath(const QByteArray& key) const;

    QThreadPool m_helpers;
    QString m_root;
    QString m_images;
    QString m_sessions;
    QString m_runFolder;
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_bytesWritten = 0;
    std::vector<Claim> m_claims;
    QHash<QString, FileImages> m_files;
    // By the address of the bytes, which the held copy keeps from being reused.
    QHash<const char*, KnownKey> m_keys;
    // Per project of this run: the digests its record holds (of store entries and of stretches of
    // the saved file), and the digest of the
    // record on disk, so that a check that finds nothing changed writes nothing.
    QHash<QString, QSet<QByteArray>> m_recordKeys;
    QHash<QString, QByteArray> m_recordDigests;
    // Per project prepared and not written since: the digests its next record will hold.
    QHash<QString, QSet<QByteArray>> m_prepared;
    // Per project of this run: the images its record refers to in its saved file by place alone.
    QHash<QString, QList<QByteArray>> m_undigested;
};
