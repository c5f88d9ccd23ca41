/*
 * Rebuilds a project from its recovery record, filling each image from the recovery store or from
 * the project's saved file. The record's lengths are first laid end to end behind the project
 * header, so that the places the header names can be matched to their sources; then each image is
 * read and checked by file identity or digest. A damaged record or header ends the restore with an
 * error, while an image that cannot be had is left empty and counted. If any are missing, the
 * result carries a message and the claim holds the record, so that discardClaims() leaves it on
 * disk.
 */
#include "model/app_error.h"
#include "recovery/plain_file.h"
#include "recovery/recovery_store.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString& title)
{
    return QLatin1Char('"') + title + QLatin1Char('"');
}

[[noreturn]] void notRestored(const QString& title, const QString& reason)
{
    const QString who = title.isEmpty() ? QStringLiteral("A project") : quoted(title);
    throw AppError(who + QStringLiteral(" could not be restored: ") + reason);
}

// What a copy restored without some images says, by where the missing ones were.
QString incompleteText(const QString& title, int fromFile, int fromStore)
{
    const int missing = fromFile + fromStore;
    const QString who = title.isEmpty() ? QStringLiteral("A project") : quoted(title);
    const QString head =
        who + QStringLiteral(" was restored without %1 of its images: ").arg(missing);
    // At least one image is missing whenever this is called, so a zero here means that the other
    // count is not zero.
    if (fromStore == 0)
        return head + (missing == 1 ? u"it was in its saved file, which has changed."_s
                                    : u"they were in its saved file, which has changed."_s);
    if (fromFile == 0)
        return head + (missing == 1 ? u"it is missing from its recovery copy."_s
                                    : u"they are missing from its recovery copy."_s);
    // With 2 and 1 this reads: without 3 of its images, 2 in its saved file, which has changed,
    // and 1 missing from its recovery copy.
    return head + QStringLiteral("%1 in its saved file, which has changed, and %2 missing from its "
                                 "recovery copy.")
                      .arg(fromFile)
                      .arg(fromStore);
}

} // namespace

RestoredCopy RecoveryStore::load(const Leftover& leftover)
{
    const QString damaged = QStringLiteral("its recovery copy is damaged.");
    RecoveryRecord record;
    try {
        record = readRecord(leftover.recordPath);
    } catch (const AppError&) {
        // Without a readable record the only title at hand is the one claimLeftovers() found,
        // which is empty if the record could not be read then either.
        notRestored(leftover.title, damaged);
    }

    // The header tells where each image lies in the file a save would write, which is never
    // made: each image is read on its own, and given memory only once the disk is seen to hold
    // its bytes.
    QHash<qint64, qsizetype> sourceAt;
    // The first image starts right behind the header. With a header of 500 bytes and images of
    // 300, 0 and 200 bytes, sourceAt gets 500 -> 0 and 800 -> 2, and the total ends at 1000. The
    // empty image is left out because it starts where the next one does.
    qint64 total = record.projectHeader.size();
    for (qsizetype i = 0; i < record.sources.size(); ++i) {
        const qint64 length = record.sources[i].length;
        // Compared by subtraction, since the sum itself could overflow.
        if (total > std::numeric_limits<qsizetype>::max() - length)
            notRestored(record.title, damaged);
        if (length > 0)
            sourceAt.insert(total, i);
        total += length;
    }
    ProjectIndex index;
    try {
        index = readProjectIndex(record.projectHeader, total, QString());
    } catch (const AppError&) {
        notRestored(record.title, damaged);
    }

    const bool anyInFile =
        std::any_of(record.sources.cbegin(), record.sources.cend(),
                    [](const ImageSource& source) { return source.inSavedFile(); });
    std::optional<PlainFile> saved;
    if (anyInFile)
        saved = PlainFile::open(record.filePath, PlainFile::Links::Followed);
    // Also false when no image needed the saved file or it could not be opened, so `saved` surely
    // holds a file wherever `trusted` is true.
    const auto unchanged = [&] { return saved && saved->identity() == record.fileIdentity; };
    const bool trusted = unchanged();
    int fromFile = 0;
    int fromStore = 0;
    QList<qsizetype> trustedImages;
    QList<StoredImage>& images = index.content.images;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const ByteRange place = index.places[i];
        // An empty image has no entry in sourceAt and needs no bytes, so it does not count as
        // missing.
        if (place.length == 0)
            continue;
        // Header and source list must agree on both start and length. If they do not, no image can
        // be matched to its bytes with certainty, and the whole copy is refused.
        const auto at = sourceAt.constFind(place.start);
        if (at == sourceAt.constEnd() || record.sources[*at].length != place.length)
            notRestored(record.title, damaged);
        const ImageSource& source = record.sources[*at];
        QByteArray& bytes = images[i].blob.bytes;
        if (!source.storeKey.isEmpty()) {
            const std::optional<PlainFile> entry =
                PlainFile::open(entryPath(source.storeKey), PlainFile::Links::Refused);
            bool whole = entry && entry->size() == source.length;
            if (whole) {
                bytes = QByteArray(source.length, Qt::Uninitialized);
                // An entry is named by its digest: one whose bytes no longer match it is as good
                // as missing.
                whole = entry->readAt(0, bytes.data(), source.length) &&
                        storeKeyOf(bytes) == source.storeKey;
            }
            if (!whole) {
                bytes.clear();
                ++fromStore;
            }
            continue;
        }
        // The subtraction cannot overflow, and a file shorter than the stretch gives a negative
        // limit that no offset meets. In a file of 1000 bytes, a stretch of 300 may start at 700
        // at the latest.
        bool whole = saved && source.fileOffset <= saved->size() - source.length;
        if (whole) {
            bytes = QByteArray(source.length, Qt::Uninitialized);
            whole = saved->readAt(source.fileOffset, bytes.data(), source.length);
        }
        // Under an unchanged identity the bytes are taken without digesting them and noted for the
        // check after the loop. Otherwise they stay only if their digest matches, so an image
        // recorded without a digest is given up.
        if (whole && trusted) {
            trustedImages.append(i);
        } else if (!whole || source.fileDigest.isEmpty() ||
                   storeKeyOf(bytes) != source.fileDigest) {
            bytes.clear();
            ++fromFile;
        }
    }
    // The file changed while it was read: what was taken on its identity is checked by its digest.
    if (trusted) {
        saved->refresh();
        if (!unchanged()) {
            // Only images accepted in the loop are listed here, so none is counted as missing
            // twice. Those from the store were checked by digest already and are not affected.
            for (qsizetype i : std::as_const(trustedImages)) {
                const ImageSource& source = record.sources[sourceAt.value(index.places[i].start)];
                QByteArray& bytes = images[i].blob.bytes;
                if (source.fileDigest.isEmpty() || storeKeyOf(bytes) != source.fileDigest) {
                    bytes.clear();
                    ++fromFile;
                }
            }
        }
    }

    // The content is moved out only now, because `images` refers into it and the checks above
    // still clear bytes through it.
    RestoredCopy restored{std::move(index.content),
                          record.filePath,
                          {},
                          leftover.recordPath,
                          FileStamp::fromText(record.fileStamp)};
    if (fromFile + fromStore > 0) {
        restored.incomplete = incompleteText(record.title, fromFile, fromStore);
        const QString folder = QFileInfo(leftover.recordPath).absolutePath();
        // The claim of the run that this record came from remembers the path exactly as
        // claimLeftovers() spelled it; discardClaims() and settle() look it up by that same text.
        for (Claim& claim : m_claims) {
            if (QFileInfo(claim.folder).absoluteFilePath() == folder)
                claim.held.insert(leftover.recordPath);
        }
    }
    return restored;
}
