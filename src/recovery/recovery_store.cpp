#include "recovery/recovery_store.h"

#include "model/app_error.h"
#include "recovery/durable_file.h"
#include "recovery/open_projects.h"
#include "recovery/plain_file.h"
#include "recovery/saved_file_images.h"
#include "workspace/background_work.h"
#include "workspace/worker_count.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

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
// A lock file holds a process id, a host and an application name.
constexpr qint64 LOCK_LIMIT = 4096;

std::unique_ptr<QLockFile> tryLock(const QString& path, int waitMs)
{
    // Taking a lock reads the file already there to the end of its first line: a link, a device,
    // a pipe or a huge file put in its place is no lock of any program and goes.
    if (!absentOrPlain(path, LOCK_LIMIT) && !QFile::remove(path))
        return nullptr;
    auto lock = std::make_unique<QLockFile>(path);
    // A lock counts as left behind only when its process is gone, never by its age: a program
    // may run for weeks.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(waitMs))
        return nullptr;
    return lock;
}

QStringList recordsIn(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({u"*"_s + RECORD_SUFFIX}, QDir::Files | QDir::System, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

// The digests of store entries and of stretches of the saved file that a record holds. Those of
// the stretches are remembered too: digesting a large file's images again at the next change of
// its project would hold up the copy.
QSet<QByteArray> digestsOf(const RecoveryRecord& record)
{
    QSet<QByteArray> keys;
    for (const ImageSource& source : record.sources) {
        if (!source.storeKey.isEmpty())
            keys.insert(source.storeKey);
        if (!source.fileDigest.isEmpty())
            keys.insert(source.fileDigest);
    }
    return keys;
}

} // namespace

RecoveryRecord RecoveryStore::readRecord(const QString& path)
{
    const std::optional<QByteArray> bytes = readPlainFile(path, RECORD_LIMIT);
    if (!bytes)
        throw AppError(QStringLiteral("The recovery copy is damaged."));
    return decodeRecord(*bytes);
}

RecoveryStore::RecoveryStore(QString folder)
    : m_root(std::move(folder)), m_images(m_root + QStringLiteral("/images")),
      m_sessions(m_root + QStringLiteral("/sessions"))
{
    // Half the workers: decodes and drawing keep the rest.
    m_helpers.setMaxThreadCount(std::max(1, workerCount() / 2));
    if (!QDir().mkpath(m_images) || !QDir().mkpath(m_sessions))
        return;
    // Copies of the user's images, perhaps private ones: for the user's eyes only, whatever the
    // folders around allow.
    QFile::setPermissions(m_root,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString run = QUuid::createUuid().toString(QUuid::Id128);
    // The lock comes before the folder: a run folder whose lock can be taken is one whose program
    // has gone.
    auto lock = tryLock(m_sessions + QLatin1Char('/') + run + LOCK_SUFFIX, 0);
    const QString runFolder = m_sessions + QLatin1Char('/') + run;
    if (!lock || !QDir().mkpath(runFolder))
        return;
    m_lock = std::move(lock);
    m_runFolder = runFolder;
}

void RecoveryStore::readAhead(FileImages* file, const QString& path, const QList<Asset>& assets)
{
    struct Job
    {
        QString id;
        QByteArray bytes;
        bool digest = false;
        // Where the saved file should hold the bytes, when they are still to be compared.
        std::optional<qint64> place;
        QByteArray key;
        bool same = false;
    };
    QList<Job> jobs;
    for (const Asset& asset : assets) {
        const QByteArray& bytes = asset.blob().bytes;
        if (bytes.isEmpty())
            continue;
        Job job{asset.id(), bytes, false, std::nullopt, {}, false};
        const auto known = m_keys.constFind(bytes.constData());
        job.digest = known == m_keys.constEnd() || known->bytes.size() != bytes.size();
        if (file) {
            const auto place = file->table.constFind(asset.id());
            const auto checked = file->checked.constFind(asset.id());
            const bool done = checked != file->checked.constEnd() &&
                              checked->bytes.constData() == bytes.constData() &&
                              checked->bytes.size() == bytes.size();
            if (place != file->table.constEnd() && place->second == bytes.size() && !done)
                job.place = place->first;
        }
        if (job.digest || job.place)
            jobs.append(std::move(job));
    }
    if (jobs.size() < 2)
        return;
    // A large board's images are digested and compared with its saved file on a few threads at
    // once, each yielding to the interface as this one does: the copy of an opened board of
    // gigabytes is ready in a fraction of the time.
    QtConcurrent::blockingMap(&m_helpers, jobs, [&path](Job& job) {
        yieldToInterface();
        if (job.digest)
            job.key = storeKeyOf(job.bytes);
        if (job.place)
            job.same = fileHoldsBytes(path, *job.place, job.bytes);
    });
    for (const Job& job : std::as_const(jobs)) {
        if (job.digest)
            m_keys.insert(job.bytes.constData(), KnownKey{job.bytes, job.key});
        if (job.place)
            file->checked.insert(job.id, CheckedBytes{job.bytes, job.same});
    }
}

RecoveryStore::~RecoveryStore() = default;

QString RecoveryStore::entryPath(const QByteArray& key) const
{
    return m_images + QLatin1Char('/') + QString::fromLatin1(key);
}

bool RecoveryStore::entryPresent(const QByteArray& key, qint64 length) const
{
    return plainFileSize(entryPath(key)) == length;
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

std::optional<qint64> RecoveryStore::placeInFile(FileImages& file, const QString& path,
                                                 const Asset& asset)
{
    const auto place = file.table.constFind(asset.id());
    const QByteArray& bytes = asset.blob().bytes;
    if (place == file.table.constEnd() || place->second != bytes.size())
        return std::nullopt;
    const auto checked = file.checked.constFind(asset.id());
    if (checked != file.checked.constEnd() && checked->bytes.constData() == bytes.constData() &&
        checked->bytes.size() == bytes.size())
        return checked->same ? std::optional(place->first) : std::nullopt;
    const bool same = fileHoldsBytes(path, place->first, bytes);
    file.checked.insert(asset.id(), CheckedBytes{bytes, same});
    return same ? std::optional(place->first) : std::nullopt;
}

RecoveryRecord RecoveryStore::recordOf(const RecoveryCopy& copy,
                                       QHash<QByteArray, QByteArray>& entries,
                                       QList<QByteArray>* undigested)
{
    RecoveryRecord record;
    record.title = copy.snapshot.title;
    record.filePath = copy.filePath;
    if (copy.fileStamp)
        record.fileStamp = copy.fileStamp->toText();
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
            if (file->identity != identity)
                *file = FileImages{identity, savedFileImages(copy.filePath), {}};
        }
    }
    // A file unchanged since the project was opened from it or saved to it holds the images the
    // project held then where its header says: they are neither read nor digested here, which for
    // a board of gigabytes would hold up its first copy by seconds.
    const bool known = file && copy.known && copy.known->identity == identity;
    const auto heldByFile = [&](const Asset& asset) -> std::optional<qint64> {
        if (!known)
            return std::nullopt;
        const auto held = copy.known->images.constFind(asset.id());
        const auto place = file->table.constFind(asset.id());
        const QByteArray& bytes = asset.blob().bytes;
        if (held == copy.known->images.constEnd() || held->constData() != bytes.constData() ||
            held->size() != bytes.size() || place == file->table.constEnd() ||
            place->second != bytes.size())
            return std::nullopt;
        return place->first;
    };
    QList<Asset> unknown;
    for (const Asset& asset : copy.snapshot.assets) {
        if (!heldByFile(asset))
            unknown.append(asset);
    }
    readAhead(file, copy.filePath, unknown);
    for (const Asset& asset : copy.snapshot.assets) {
        const QByteArray& bytes = asset.blob().bytes;
        ImageSource source;
        source.length = bytes.size();
        if (bytes.isEmpty()) {
            record.sources.append(source);
            continue;
        }
        if (const std::optional<qint64> held = heldByFile(asset)) {
            source.fileOffset = *held;
            const auto digest = m_keys.constFind(bytes.constData());
            if (digest != m_keys.constEnd() && digest->bytes.size() == bytes.size())
                source.fileDigest = digest->key;
            else if (undigested)
                undigested->append(bytes);
            record.sources.append(source);
            continue;
        }
        const std::optional<qint64> offset =
            file ? placeInFile(*file, copy.filePath, asset) : std::nullopt;
        if (offset) {
            source.fileOffset = *offset;
            source.fileDigest = keyOf(bytes);
        } else {
            source.storeKey = keyOf(bytes);
            entries.insert(source.storeKey, bytes);
        }
        record.sources.append(source);
    }
    const bool anyInFile =
        std::any_of(record.sources.cbegin(), record.sources.cend(),
                    [](const ImageSource& source) { return source.inSavedFile(); });
    if (anyInFile && fileIdentity(copy.filePath) != identity) {
        m_files.remove(copy.docId);
        if (undigested)
            undigested->clear();
        for (qsizetype i = 0; i < record.sources.size(); ++i) {
            ImageSource& source = record.sources[i];
            if (source.inSavedFile()) {
                const QByteArray& bytes = copy.snapshot.assets[i].blob().bytes;
                source.fileOffset = 0;
                source.fileDigest.clear();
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

    QHash<QByteArray, QByteArray> entries;
    QList<std::pair<QString, RecoveryRecord>> records;
    QHash<QString, QList<QByteArray>> undigested;
    for (const RecoveryCopy& copy : changed) {
        if (keep.contains(copy.docId))
            records.append({copy.docId, recordOf(copy, entries, &undigested[copy.docId])});
    }

    // New entries are written in this run's folder first, outside the store's lock, so another
    // program waits only for renames.
    QHash<QByteArray, QString> written;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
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
            writeRecord(docId, record);
            if (undigested.value(docId).isEmpty())
                m_undigested.remove(docId);
            else
                m_undigested.insert(docId, undigested.value(docId));
            const QSet<QByteArray> keys = digestsOf(record);
            const QSet<QByteArray> before = m_recordKeys.value(docId);
            lostReferences = lostReferences || !keys.contains(before);
            m_recordKeys.insert(docId, keys);
        }
    }

    for (const QString& path : recordsIn(m_runFolder)) {
        const QString docId = QFileInfo(path).completeBaseName();
        if (keep.contains(docId))
            continue;
        QFile::remove(path);
        syncFolder(m_runFolder);
        m_recordKeys.remove(docId);
        m_recordDigests.remove(docId);
        m_files.remove(docId);
        m_undigested.remove(docId);
        lostReferences = true;
    }
    for (const auto& [docId, record] : std::as_const(records))
        m_prepared.remove(docId);
    for (auto it = m_files.begin(); it != m_files.end();) {
        const bool used = keep.contains(it.key()) || m_prepared.contains(it.key());
        it = used ? std::next(it) : m_files.erase(it);
    }

    QSet<const char*> shown;
    for (const RecoveryCopy& copy : changed) {
        for (const Asset& asset : copy.snapshot.assets)
            shown.insert(asset.blob().bytes.constData());
    }
    dropUnusedKeys(shown);
    if (lostReferences)
        collectGarbage();
}

void RecoveryStore::writeRecord(const QString& docId, const RecoveryRecord& record)
{
    const QByteArray bytes = encodeRecord(record);
    // A record's digest covers all it holds but its first 16 bytes, which follow from the rest.
    const QByteArray digest = bytes.sliced(16, 32);
    const QString path = m_runFolder + QLatin1Char('/') + docId + RECORD_SUFFIX;
    if (m_recordDigests.value(docId) == digest && plainFileSize(path) == bytes.size())
        return;
    m_bytesWritten += writeDurably(path, {bytes});
    m_recordDigests.insert(docId, digest);
}

void RecoveryStore::dropUnusedKeys(const QSet<const char*>& shown)
{
    // Digests are kept only for bytes that a kept or prepared copy still shows, so a closed
    // project's images are not held in memory here.
    const auto holds = [](const QHash<QString, QSet<QByteArray>>& keysOf, const QByteArray& key) {
        return std::any_of(keysOf.cbegin(), keysOf.cend(),
                           [&](const QSet<QByteArray>& keys) { return keys.contains(key); });
    };
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        const bool used =
            shown.contains(it.key()) || holds(m_recordKeys, it->key) || holds(m_prepared, it->key);
        it = used ? std::next(it) : m_keys.erase(it);
    }
}

void RecoveryStore::learn(const QList<ImageDigest>& digests)
{
    for (const ImageDigest& digest : digests) {
        if (!digest.bytes.isEmpty())
            m_keys.insert(digest.bytes.constData(), KnownKey{digest.bytes, digest.key});
    }
}

void RecoveryStore::prepare(const RecoveryCopy& copy)
{
    QHash<QByteArray, QByteArray> entries;
    const RecoveryRecord record = recordOf(copy, entries);
    m_prepared.insert(copy.docId, digestsOf(record));
}

void RecoveryStore::forget(const QString& docId)
{
    m_prepared.remove(docId);
    if (!m_recordKeys.contains(docId))
        m_files.remove(docId);
    dropUnusedKeys({});
}

void RecoveryStore::collectGarbage()
{
    const auto storeLock = tryLock(m_root + QStringLiteral("/images.lock"), STORE_LOCK_WAIT_MS);
    if (!storeLock)
        return;
    QSet<QString> used;
    QDirIterator records(m_sessions, {u"*"_s + RECORD_SUFFIX}, QDir::Files | QDir::System,
                         QDirIterator::Subdirectories);
    while (records.hasNext()) {
        try {
            const RecoveryRecord record = readRecord(records.next());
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
    deleteRun(m_runFolder);
    m_recordKeys.clear();
    m_recordDigests.clear();
    m_files.clear();
    m_keys.clear();
    m_undigested.clear();
    // Every project is saved or given up, those restored without some images too.
    for (const Claim& claim : std::as_const(m_claims)) {
        if (!claim.held.isEmpty())
            deleteRun(claim.folder);
    }
    m_claims.clear();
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
        auto lock = tryLock(folder + LOCK_SUFFIX, 0);
        if (!lock)
            continue;
        // Held from now on by this run, the lock no longer says that the files the ended program
        // had open are open.
        forgetOpenFiles(folder);
        const QStringList records = recordsIn(folder);
        if (records.isEmpty()) {
            deleteRun(folder);
            continue;
        }
        for (const QString& path : records) {
            QString title;
            try {
                title = readRecord(path).title;
            } catch (const AppError&) {
            }
            leftovers.append(Leftover{path, title});
        }
        m_claims.push_back(Claim{folder, std::move(lock), {}});
    }
    return leftovers;
}

void RecoveryStore::releaseClaims()
{
    m_claims.clear();
}

void RecoveryStore::discardClaims()
{
    for (auto claim = m_claims.begin(); claim != m_claims.end();) {
        if (claim->held.isEmpty()) {
            deleteRun(claim->folder);
            claim = m_claims.erase(claim);
            continue;
        }
        // Only the records of copies not restored whole are kept, under the claim's lock.
        for (const QString& path : recordsIn(claim->folder)) {
            if (!claim->held.contains(path))
                QFile::remove(path);
        }
        syncFolder(claim->folder);
        ++claim;
    }
    collectGarbage();
}

void RecoveryStore::settle(const QStringList& recordPaths)
{
    bool removed = false;
    for (auto claim = m_claims.begin(); claim != m_claims.end();) {
        for (const QString& path : recordPaths) {
            if (claim->held.remove(path)) {
                QFile::remove(path);
                removed = true;
            }
        }
        if (claim->held.isEmpty() && recordsIn(claim->folder).isEmpty()) {
            deleteRun(claim->folder);
            claim = m_claims.erase(claim);
        } else {
            ++claim;
        }
    }
    if (removed)
        collectGarbage();
}
