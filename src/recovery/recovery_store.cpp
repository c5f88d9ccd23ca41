/*
 * Keeps crash copies of open projects on disk as small records that point to image bytes, and
 * later rebuilds whole projects from them. An update turns each copy into a record, places the
 * image entries it needs in a store shared by all runs, writes the records, then drops stale
 * records and unused entries. Recovery runs the other way: claim the runs whose lock is free, load
 * their records, then release or discard the claims. Lock files carry the coordination between
 * programs, while in-memory caches of digests and file comparisons spare repeated work between
 * updates.
 */
#include "recovery/recovery_store.h"

#include "model/app_error.h"
#include "recovery/durable_file.h"
#include "recovery/saved_file_images.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString RECORD_SUFFIX = QStringLiteral(".record");
const QString LOCK_SUFFIX = QStringLiteral(".lock");
// Other programs place entries and write records in moments; one that holds the store longer has
// stopped and its lock is taken as soon as its process is gone.
constexpr int STORE_LOCK_WAIT_MS = 10000;

// Returns null when the lock is not obtained within `waitMs`; 0 means a single attempt without
// waiting. The lock is held for as long as the returned object lives, so callers choose its span
// by where they keep the pointer.
std::unique_ptr<QLockFile> tryLock(const QString& path, int waitMs)
{
    auto lock = std::make_unique<QLockFile>(path);
    // A lock counts as left behind only when its process is gone, never by its age: a program
    // may run for weeks.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(waitMs))
        return nullptr;
    return lock;
}

QString quoted(const QString& title)
{
    return QLatin1Char('"') + title + QLatin1Char('"');
}

// Marked noreturn so that `load` can end a failing path here without returning a value. With the
// title Map the message starts with "Map" in quotes; with an empty title it starts with A project.
[[noreturn]] void notRestored(const QString& title, const QString& reason)
{
    const QString who = title.isEmpty() ? QStringLiteral("A project") : quoted(title);
    throw AppError(who + QStringLiteral(" could not be restored: ") + reason);
}

// The size is checked before reading so that an oversized file is never brought into memory, and
// again afterwards so that a short read counts as damage rather than passing as a complete record.
QByteArray readWhole(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        throw AppError(QStringLiteral("The recovery copy is damaged."));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        throw AppError(QStringLiteral("The recovery copy is damaged."));
    return bytes;
}

QStringList recordsIn(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({u"*"_s + RECORD_SUFFIX}, QDir::Files, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

// Reads `length` bytes at `offset` of the file into `out`; false when the file holds fewer.
bool readExactly(QFile& file, qint64 offset, char* out, qint64 length)
{
    if (!file.seek(offset))
        return false;
    // A read may deliver fewer bytes than asked for, so it is repeated for the rest; an end of
    // file or an error before `length` reaches zero fails the whole call.
    while (length > 0) {
        const qint64 got = file.read(out, length);
        if (got <= 0)
            return false;
        out += got;
        length -= got;
    }
    return true;
}

} // namespace

// The two subfolder paths are built from `m_root`, not from `folder`, which has been moved from by
// then. This relies on `m_root` being declared before them in the class.
RecoveryStore::RecoveryStore(QString folder)
    : m_root(std::move(folder)), m_images(m_root + QStringLiteral("/images")),
      m_sessions(m_root + QStringLiteral("/sessions"))
{
    if (!QDir().mkpath(m_images) || !QDir().mkpath(m_sessions))
        return;
    // Copies of the user's images, perhaps private ones: for the user's eyes only, whatever the
    // folders around allow.
    QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
    const QString run = QUuid::createUuid().toString(QUuid::Id128);
    // The lock comes before the folder: a run folder whose lock can be taken is one whose program
    // has gone.
    auto lock = tryLock(m_sessions + QLatin1Char('/') + run + LOCK_SUFFIX, 0);
    const QString runFolder = m_sessions + QLatin1Char('/') + run;
    if (!lock || !QDir().mkpath(runFolder))
        return;
    // Members are set only once both the lock and the folder exist, since `ready()` looks at
    // `m_lock` alone. On an earlier return the local lock is released and the run folder path
    // stays empty.
    m_lock = std::move(lock);
    m_runFolder = runFolder;
}

RecoveryStore::~RecoveryStore() = default;

QString RecoveryStore::entryPath(const QByteArray& key) const
{
    return m_images + QLatin1Char('/') + QString::fromLatin1(key);
}

// Compares only the size, which is cheap enough to ask for every image. A truncated entry counts
// as absent and is written again by `update`; wrong content of the right length is found by the
// digest check in `load`.
bool RecoveryStore::entryPresent(const QByteArray& key, qint64 length) const
{
    const QFileInfo info(entryPath(key));
    return info.isFile() && info.size() == length;
}

QByteArray RecoveryStore::keyOf(const QByteArray& bytes)
{
    // The address finds the digest without reading the bytes. The length is compared too, because
    // two arrays can start at one address and differ in length; such a case is digested afresh and
    // replaces the cached one.
    const auto known = m_keys.constFind(bytes.constData());
    if (known != m_keys.constEnd() && known->bytes.size() == bytes.size())
        return known->key;
    const QByteArray key = storeKeyOf(bytes);
    m_keys.insert(bytes.constData(), KnownKey{bytes, key});
    return key;
}

// Goes from cheap to costly: the length listed in the file's header, then an earlier result for
// the same buffer, then a comparison on disk. Mismatches are remembered as well, so an image
// changed since the last save is not compared with the file at every update.
std::optional<qint64> RecoveryStore::placeInFile(FileImages& file, const QString& path,
                                                 const Asset& asset)
{
    const auto place = file.table.constFind(asset.id());
    const QByteArray& bytes = asset.blob().bytes;
    if (place == file.table.constEnd() || place->second != bytes.size())
        return std::nullopt;
    const auto checked = file.checked.constFind(asset.id());
    if (checked != file.checked.constEnd() && checked->bytes.constData() == bytes.constData()
        && checked->bytes.size() == bytes.size())
        return checked->same ? std::optional(place->first) : std::nullopt;
    const bool same = fileHoldsBytes(path, place->first, bytes);
    file.checked.insert(asset.id(), CheckedBytes{bytes, same});
    return same ? std::optional(place->first) : std::nullopt;
}

// Adds to `entries` the bytes that must be in the store before the returned record may be written;
// nothing is written here. Sources are appended one per asset in asset order, which both the
// second pass below and the reassembly in `load` depend on.
RecoveryRecord RecoveryStore::recordOf(const RecoveryCopy& copy,
                                       QHash<QByteArray, QByteArray>& entries)
{
    RecoveryRecord record;
    record.title = copy.snapshot.title;
    record.filePath = copy.filePath;
    record.projectHeader = encodeProjectParts(copy.snapshot).first();

    // Images the project's saved file holds are referred to there instead of copied; the file's
    // identity is taken before and after they are compared, so a file replaced meanwhile counts
    // as holding none of them.
    FileImages* file = nullptr;
    QByteArray identity;
    if (!copy.filePath.isEmpty()) {
        identity = fileIdentity(copy.filePath);
        if (!identity.isEmpty()) {
            file = &m_files[copy.docId];
            // A project seen for the first time has an empty identity here, so it also takes this
            // branch. Replacing the whole value drops earlier comparison results, which say
            // nothing about a file that has changed.
            if (file->identity != identity)
                *file = FileImages{identity, savedFileImages(copy.filePath), {}};
        }
    }
    QList<ImageSource> inFile;
    for (const Asset& asset : copy.snapshot.assets) {
        const QByteArray& bytes = asset.blob().bytes;
        ImageSource source;
        source.length = bytes.size();
        // An empty image gets neither a key nor a file position. That is why the tests for an
        // image held in the file ask for a positive length as well as an empty key.
        if (bytes.isEmpty()) {
            record.sources.append(source);
            continue;
        }
        const std::optional<qint64> offset =
            file ? placeInFile(*file, copy.filePath, asset) : std::nullopt;
        if (offset) {
            source.fileOffset = *offset;
        } else {
            source.storeKey = keyOf(bytes);
            entries.insert(source.storeKey, bytes);
        }
        record.sources.append(source);
    }
    const bool anyInFile = std::any_of(record.sources.cbegin(), record.sources.cend(),
                                       [](const ImageSource& s) {
                                           return s.storeKey.isEmpty() && s.length > 0;
                                       });
    // When the file changed during the comparison, each image that was to be read from it moves to
    // the store. For example, with images of 0, 500 and 300 bytes where only the second was found
    // in the file, just index 1 gets a key; the other two stay as they are. Dropping the cached
    // table makes the next call read the new file.
    if (anyInFile && fileIdentity(copy.filePath) != identity) {
        m_files.remove(copy.docId);
        for (qsizetype i = 0; i < record.sources.size(); ++i) {
            ImageSource& source = record.sources[i];
            if (source.storeKey.isEmpty() && source.length > 0) {
                const QByteArray& bytes = copy.snapshot.assets[i].blob().bytes;
                source.storeKey = keyOf(bytes);
                entries.insert(source.storeKey, bytes);
            }
        }
    } else if (anyInFile) {
        record.fileIdentity = identity;
    }
    return record;
}

void RecoveryStore::update(const QList<RecoveryCopy>& changed, const QSet<QString>& keep)
{
    if (!ready())
        throw AppError(QStringLiteral("Recovery copies cannot be written"));

    // Shared by all the copies of this update, so an image used in two projects is written once.
    QHash<QByteArray, QByteArray> entries;
    QList<std::pair<QString, RecoveryRecord>> records;
    for (const RecoveryCopy& copy : changed) {
        if (keep.contains(copy.docId))
            records.append({copy.docId, recordOf(copy, entries)});
    }

    // New entries are written in this run's folder first, outside the store's lock, so another
    // program waits only for renames.
    QHash<QByteArray, QString> written;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // This check runs without the store's lock and only saves work; its answer may be outdated
        // by the time the lock is held, so presence is tested again there.
        if (entryPresent(it.key(), it.value().size()))
            continue;
        const QString temporary =
            m_runFolder + QLatin1Char('/') + QString::fromLatin1(it.key()) + u".entry"_s;
        m_bytesWritten += writeDurably(temporary, {it.value()});
        written.insert(it.key(), temporary);
    }

    bool lostReferences = false;
    {
        const auto storeLock = tryLock(m_root + QStringLiteral("/images.lock"), STORE_LOCK_WAIT_MS);
        if (!storeLock)
            throw AppError(QStringLiteral("The recovery store is locked by another program."));
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QString temporary = written.value(it.key());
            // Another program may have placed the same entry since the first check. Names come
            // from digests, so its entry serves equally well and the temporary file is dropped.
            if (entryPresent(it.key(), it.value().size())) {
                if (!temporary.isEmpty())
                    QFile::remove(temporary);
            } else if (!temporary.isEmpty()) {
                renameDurably(temporary, entryPath(it.key()));
            } else {
                // Present a moment ago, deleted since by a program whose copies no longer used it.
                m_bytesWritten += writeDurably(entryPath(it.key()), {it.value()});
            }
        }
        for (const auto& [docId, record] : std::as_const(records)) {
            const QByteArray bytes = encodeRecord(record);
            m_bytesWritten += writeDurably(m_runFolder + QLatin1Char('/') + docId + RECORD_SUFFIX,
                                           {bytes});
            // A reference is lost when the previous record used a key the new one lacks. Going
            // from {a, b} to {b, c} loses a and calls for a collection; going from {a} to {a, b}
            // does not, nor does a project's first record, whose previous set is empty.
            QSet<QByteArray> keys;
            for (const ImageSource& source : record.sources) {
                if (!source.storeKey.isEmpty())
                    keys.insert(source.storeKey);
            }
            const QSet<QByteArray> before = m_recordKeys.value(docId);
            lostReferences = lostReferences || !keys.contains(before);
            m_recordKeys.insert(docId, keys);
        }
    }

    for (const QString& path : recordsIn(m_runFolder)) {
        // Only the last suffix is removed, so an id that itself contains dots comes back whole:
        // `a.b.record` gives `a.b`.
        const QString docId = QFileInfo(path).completeBaseName();
        if (keep.contains(docId))
            continue;
        QFile::remove(path);
        syncFolder(m_runFolder);
        m_recordKeys.remove(docId);
        m_files.remove(docId);
        lostReferences = true;
    }
    // Also covers projects that `prepare` cached but that never got a record, which the loop over
    // record files cannot find.
    for (auto it = m_files.begin(); it != m_files.end();)
        it = keep.contains(it.key()) ? std::next(it) : m_files.erase(it);

    // Digests are kept only for bytes that a kept copy still shows, so a closed project's images
    // are not held in memory here.
    QSet<const char*> shown;
    for (const RecoveryCopy& copy : changed) {
        for (const Asset& asset : copy.snapshot.assets)
            shown.insert(asset.blob().bytes.constData());
    }
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        // The first test covers the copies just passed in, the second those left unchanged, whose
        // images are known here only through the keys of their records.
        const bool used = shown.contains(it.key())
                          || std::any_of(m_recordKeys.cbegin(), m_recordKeys.cend(),
                                         [&](const QSet<QByteArray>& keys) {
                                             return keys.contains(it->key);
                                         });
        it = used ? std::next(it) : m_keys.erase(it);
    }
    // Must stay outside the block above: `collectGarbage` takes the same lock file through its own
    // lock object, and would wait in vain while this call still held it.
    if (lostReferences)
        collectGarbage();
}

// The record and the entries are thrown away; what remains is what `recordOf` put into `m_keys`
// and `m_files`.
void RecoveryStore::prepare(const RecoveryCopy& copy)
{
    QHash<QByteArray, QByteArray> entries;
    recordOf(copy, entries);
}

// Marks the keys named by the records of all runs, left-behind ones included, then deletes the
// entries not marked. The lock is held across both steps, since a record written between them
// could refer to an entry about to go. If the lock cannot be had, the entries simply stay until a
// later collection.
void RecoveryStore::collectGarbage()
{
    const auto storeLock = tryLock(m_root + QStringLiteral("/images.lock"), STORE_LOCK_WAIT_MS);
    if (!storeLock)
        return;
    QSet<QString> used;
    QDirIterator records(m_sessions, {u"*"_s + RECORD_SUFFIX}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (records.hasNext()) {
        try {
            const RecoveryRecord record = decodeRecord(readWhole(records.next(), RECORD_LIMIT));
            for (const ImageSource& source : record.sources) {
                if (!source.storeKey.isEmpty())
                    used.insert(QString::fromLatin1(source.storeKey));
            }
        } catch (const AppError&) {
            return;
        }
    }
    const QDir images(m_images);
    bool removed = false;
    for (const QString& name : images.entryList(QDir::Files)) {
        // Files whose names are not store keys are left alone. The removal stands first in the
        // `||` so that it is still carried out once `removed` is true.
        if (isStoreKey(name.toLatin1()) && !used.contains(name))
            removed = QFile::remove(images.filePath(name)) || removed;
    }
    if (removed)
        syncFolder(m_images);
}

// The run's lock file lies beside the folder, not in it, so the caller's lock stays in force
// during the deletion.
void RecoveryStore::deleteRun(const QString& folder)
{
    QDir(folder).removeRecursively();
    syncFolder(m_sessions);
}

void RecoveryStore::end()
{
    if (!ready())
        return;
    // The folder goes before the collection so that this run's own records no longer mark entries
    // as used. The run's lock is released last; from then on `ready()` is false and `update`
    // throws.
    deleteRun(m_runFolder);
    m_recordKeys.clear();
    m_files.clear();
    m_keys.clear();
    collectGarbage();
    m_lock.reset();
}

QList<Leftover> RecoveryStore::claimLeftovers()
{
    QList<Leftover> leftovers;
    const QDir sessions(m_sessions);
    for (const QString& name : sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = sessions.filePath(name);
        if (folder == m_runFolder)
            continue;
        // Fails at once for a run whose program is alive, and also for one this store has already
        // claimed, so a second call does not list the same copies twice.
        auto lock = tryLock(folder + LOCK_SUFFIX, 0);
        if (!lock)
            continue;
        const QStringList records = recordsIn(folder);
        if (records.isEmpty()) {
            deleteRun(folder);
            continue;
        }
        // A record that cannot be decoded is still listed, with an empty title, so that the user
        // learns of it when `load` fails.
        for (const QString& path : records) {
            QString title;
            try {
                title = decodeRecord(readWhole(path, RECORD_LIMIT)).title;
            } catch (const AppError&) {
            }
            leftovers.append(Leftover{path, title});
        }
        // Keeps the lock beyond this call, so that no other program can claim or delete the run
        // while its copies are loaded.
        m_claims.push_back(Claim{folder, std::move(lock)});
    }
    return leftovers;
}

// Rebuilds the project file in memory, the header followed by each image in record order, and
// hands it to the normal project reader.
RestoredCopy RecoveryStore::load(const Leftover& leftover)
{
    const QString damaged = QStringLiteral("its recovery copy is damaged.");
    const QString missing = QStringLiteral("an image of its recovery copy is missing.");
    RecoveryRecord record;
    try {
        record = decodeRecord(readWhole(leftover.recordPath, RECORD_LIMIT));
    } catch (const AppError&) {
        notRestored(leftover.title, damaged);
    }

    // Every image is found and measured before the project's bytes are given memory: what is
    // allocated is what the disk holds.
    qint64 total = record.projectHeader.size();
    const bool anyInFile = std::any_of(record.sources.cbegin(), record.sources.cend(),
                                       [](const ImageSource& s) {
                                           return s.storeKey.isEmpty() && s.length > 0;
                                       });
    if (anyInFile && fileIdentity(record.filePath) != record.fileIdentity)
        notRestored(record.title, missing);
    const qint64 fileSize = anyInFile ? QFileInfo(record.filePath).size() : 0;
    for (const ImageSource& source : record.sources) {
        if (source.length == 0)
            continue;
        // Written as a subtraction so that a huge offset from a damaged record cannot overflow a
        // sum. In a file of 1000 bytes, an image of 300 may start at 700 but not at 701; an image
        // longer than the file makes the right side negative and is refused.
        if (!source.storeKey.isEmpty() ? !entryPresent(source.storeKey, source.length)
                                       : source.fileOffset > fileSize - source.length)
            notRestored(record.title, missing);
        // Tests the room left before adding, so `total` cannot overflow and always fits the size
        // of a byte array.
        if (total > std::numeric_limits<qsizetype>::max() - source.length)
            notRestored(record.title, damaged);
        total += source.length;
    }

    // Left uninitialized because the header and the images together fill exactly `total` bytes,
    // and a read that falls short leaves through `notRestored`.
    QByteArray bytes(total, Qt::Uninitialized);
    std::memcpy(bytes.data(), record.projectHeader.constData(), record.projectHeader.size());
    qint64 at = record.projectHeader.size();
    QFile project(record.filePath);
    if (anyInFile && !project.open(QIODevice::ReadOnly))
        notRestored(record.title, missing);
    for (const ImageSource& source : record.sources) {
        if (source.length == 0)
            continue;
        char* into = bytes.data() + at;
        if (source.storeKey.isEmpty()) {
            if (!readExactly(project, source.fileOffset, into, source.length))
                notRestored(record.title, missing);
        } else {
            QFile entry(entryPath(source.storeKey));
            if (!entry.open(QIODevice::ReadOnly) || !readExactly(entry, 0, into, source.length))
                notRestored(record.title, missing);
            // An entry is named by its digest: one whose bytes no longer match it is as good as
            // missing.
            if (storeKeyOf(QByteArray::fromRawData(into, source.length)) != source.storeKey)
                notRestored(record.title, missing);
        }
        at += source.length;
    }
    // Repeats the check made before reading: a file replaced in between may have supplied bytes
    // from another save, and unlike store entries these have no digest to be tested against.
    if (anyInFile && fileIdentity(record.filePath) != record.fileIdentity)
        notRestored(record.title, missing);

    try {
        return RestoredCopy{readProject(bytes, QString()), record.filePath};
    } catch (const AppError&) {
        notRestored(record.title, damaged);
    }
}

void RecoveryStore::releaseClaims()
{
    m_claims.clear();
}

void RecoveryStore::discardClaims()
{
    // The folders are deleted while their locks are still held, and the collection comes after,
    // once the discarded records can no longer mark entries as used.
    for (const Claim& claim : std::as_const(m_claims))
        deleteRun(claim.folder);
    m_claims.clear();
    collectGarbage();
}
