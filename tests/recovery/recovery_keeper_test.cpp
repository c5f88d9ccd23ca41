/*
 * Runs a RecoveryKeeper over a workspace with a fake host and checks what lies on disk after
 * edits, saves, closes and crashes. The keeper writes some time after an edit, so the tests wait
 * for its signals or poll the folder before they count records and stored images. A crash is
 * played by destroying a keeper without endCleanly(); its records then stay for the next keeper on
 * the same folder, whose offerLeftovers() asks the host and acts on the scripted answer. Scripted
 * answers must therefore be in place before the call that uses them.
 */
#include "model/app_error.h"
#include "recovery/recovery_keeper.h"
#include "recovery/recovery_test_support.h"
#include "support/process_io.h"
#include "workspace/workspace_test_support.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct RecoveryKeeperTest : WorkspaceTest
{
    // Declared before folder, which is built from its path: members are initialised in the order
    // they are declared.
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/recovery"_s;

    // A board with one image on it, modified, as the keeper has written it.
    static void keepOneImage(Workspace& into, RecoveryKeeper& keeper, QColor colour = Qt::red)
    {
        // The spy exists before the import, but wait() returns true only for a signal that arrives
        // during the wait. This relies on the write coming later than the end of run().
        QSignalSpy updated(&keeper, &RecoveryKeeper::updated);
        run(into.addImages({{imageBytes(16, 8, "PNG", colour), u"image/png"_s}}, QPointF(100, 60)));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(updated.wait(5000));
    }
};

// Follows one project through edit, save, edit again and close. Each step that ends the need for a
// copy must take both the record and the stored image with it.
TEST_F(RecoveryKeeperTest, AModifiedProjectIsKeptUntilItIsSavedOrGivenUp)
{
    RecoveryKeeper keeper(workspace, folder);
    QSignalSpy updated(&keeper, &RecoveryKeeper::updated);
    run(workspace.addImages({{imageBytes(16, 8, "PNG"), u"image/png"_s}}, std::nullopt));
    first->selectAll();
    for (int i = 0; i < 5; ++i)
        first->nudgeSelected(1, 0);
    ASSERT_TRUE(updated.wait(5000));
    // The import and the five nudges came within a second of each other: one write.
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(recordsUnder(folder).size(), 1);
    EXPECT_EQ(entriesIn(folder).size(), 1);

    // The project has no path yet, so the save takes this answer for one.
    host.saveAnswers = {u"/p/Board.olvarent"_s};
    ASSERT_TRUE(run(workspace.save()));
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_TRUE(recordsUnder(folder).isEmpty()) << "saved: the copy is gone";
    EXPECT_TRUE(entriesIn(folder).isEmpty());

    // An edit after the save makes the project modified again, so a new copy appears and the close
    // below has changes to ask about.
    first->nudgeSelected(0, 1);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(recordsUnder(folder).size(), 1);
    Doc* second = workspace.newDoc();
    host.saveChangesAnswers = {SaveAnswer::Discard};
    ASSERT_TRUE(run(workspace.close(first)));
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_TRUE(recordsUnder(folder).isEmpty()) << "closed with Don't Save: the copy is gone";
    EXPECT_EQ(workspace.docs(), QList<Doc*>{second});
}

// One killed run is met three times: first the answer is Later, then Restore, and at last another
// keeper looks while the restoring one is still alive. Only the first two may ask.
TEST_F(RecoveryKeeperTest, TheCopiesOfAProgramThatEndedAreOfferedOnceAndSettledByTheAnswer)
{
    // What the ended program had: a renamed, panned project with an image, and its path.
    QByteArray imageBytesKept;
    {
        FakeBridge ended;
        Workspace was(ended);
        Doc* doc = was.newDoc();
        // Declared after the workspace it watches, so that it is destroyed before it at the end of
        // the block.
        RecoveryKeeper keeper(was, folder);
        keepOneImage(was, keeper);
        // The title, path and view change after the write that keepOneImage() waited for. A second
        // write must be seen, or the record left behind would lack them.
        QSignalSpy updated(&keeper, &RecoveryKeeper::updated);
        doc->setTitle(u"Moodboard"_s);
        doc->setFilePath(u"/boards/Moodboard.olvarent"_s);
        doc->setView(View{30, 40, 2});
        ASSERT_TRUE(updated.wait(5000));
        // Copied out now, because the project does not outlive this block and the restored image
        // is compared with these bytes.
        imageBytesKept = doc->assets().begin()->blob().bytes;
        // The keeper goes without endCleanly(): the program was killed.
    }

    // Closing the question leaves everything for the next start.
    host.restoreAnswer = RestoreAnswer::Later;
    {
        RecoveryKeeper keeper(workspace, folder);
        run(keeper.offerLeftovers());
        // The number is how many copies are offered: 1 here, and 2 where the ended program had two
        // projects.
        EXPECT_EQ(host.asked, QStringList{u"askRestore 1"_s});
        EXPECT_EQ(workspace.docs(), QList<Doc*>{first});
        EXPECT_FALSE(first->dirty());
        // A clean end clears what this run wrote, not the copies it left undecided: the one record
        // counted below is still the killed program's.
        keeper.endCleanly();
    }
    EXPECT_EQ(recordsUnder(folder).size(), 1);

    // Emptied so that the next check sees only the second question.
    host.asked.clear();
    host.restoreAnswer = RestoreAnswer::Restore;
    RecoveryKeeper keeper(workspace, folder);
    QSignalSpy updated(&keeper, &RecoveryKeeper::updated);
    run(keeper.offerLeftovers());
    EXPECT_EQ(host.asked, QStringList{u"askRestore 1"_s});
    EXPECT_TRUE(host.errors.isEmpty());
    ASSERT_EQ(workspace.docs().size(), 1) << "the restored project takes the blank one's place";
    const Doc* restored = workspace.active();
    EXPECT_EQ(restored->title(), u"Moodboard"_s);
    EXPECT_EQ(restored->filePath(), u"/boards/Moodboard.olvarent"_s);
    EXPECT_EQ(restored->view(), (View{30, 40, 2}));
    // Modified although nothing was edited: the restored state has not been saved to its file. Nor
    // does restoring count as a step that can be undone.
    EXPECT_TRUE(restored->dirty());
    EXPECT_EQ(restored->undoCount(), 0);
    ASSERT_EQ(restored->items().size(), 1);
    EXPECT_EQ(restored->assets().value(restored->items().first().assetId).blob().bytes,
              imageBytesKept);

    // Kept again under this run, after which the ended run is gone.
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(runsUnder(folder).size(), 1);
    EXPECT_EQ(recordsUnder(folder).size(), 1);
    // Entries are named by a key worked out from the image's bytes, so the same image kept by the
    // new run is still one entry.
    EXPECT_EQ(entriesIn(folder).size(), 1);
    // The keeper above is still alive here, which is what makes its record no leftover for this
    // third one.
    FakeBridge later;
    Workspace another(later);
    RecoveryKeeper third(another, folder);
    run(third.offerLeftovers());
    EXPECT_TRUE(later.asked.isEmpty()) << "this run's copies belong to a running program";
}

// A restored project goes on from the version of its file that it was opened from: when another
// program saved that file after the crash, the restored project's save asks before replacing it.
TEST_F(RecoveryKeeperTest, ARestoredProjectsSaveAsksWhenItsFileChangedSince)
{
    const QString path = u"/boards/Moodboard.olvarent"_s;
    // The second case below differs from this stamp in all but the first field, as a file put in
    // place of the old one would.
    const FileStamp opened{2049, 77, 5000, 1'700'000'000'000'000'001};
    const struct
    {
        const char* what;
        FileStamp onDisk;
        bool asked;
    } cases[] = {
        {"the file is as the project left it", opened, false},
        {"another program saved it since", FileStamp{2049, 78, 5100, 1'700'000'000'000'000'002},
         true},
    };
    // With the stamp unchanged, the save asks nothing, replaces the bytes and leaves the project
    // unmodified. With the other stamp it asks once, is cancelled, and both the bytes and the
    // modified state stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so that no case is offered copies from the one before.
        QTemporaryDir caseDir;
        const QString caseFolder = caseDir.path() + u"/recovery"_s;
        {
            FakeBridge ended;
            Workspace was(ended);
            Doc* doc = was.newDoc();
            doc->setTitle(u"Moodboard"_s);
            doc->setFilePath(path);
            // Path and stamp are set before the image is added, so the single write awaited in
            // keepOneImage() already holds them.
            doc->setFileStamp(opened);
            RecoveryKeeper keeper(was, caseFolder);
            keepOneImage(was, keeper);
        }
        FakeBridge now;
        // Text that no save would write, so comparing with it later tells whether the file was
        // replaced.
        now.disk.insert(path, "what is in the file now");
        now.stamps.insert(path, c.onDisk);
        now.restoreAnswer = RestoreAnswer::Restore;
        // Given in both cases but used only where the save asks; the first case must succeed
        // without it.
        now.replaceAnswers = {ReplaceAnswer::Cancel};
        Workspace restoring(now);
        RecoveryKeeper keeper(restoring, caseFolder);
        run(keeper.offerLeftovers());
        ASSERT_EQ(restoring.docs().size(), 1);
        Doc* restored = restoring.active();
        ASSERT_EQ(restored->filePath(), path);
        // The stamp comes from the record, not from the file as it is now. Taking the present one
        // would hide the other program's save.
        EXPECT_EQ(restored->fileStamp(), std::optional(opened));

        run(restoring.save(restored));
        EXPECT_EQ(now.replaceQuestions, c.asked ? QStringList{u"Moodboard"_s} : QStringList{});
        // One comparison covers both outcomes: the old text must still be there exactly when the
        // question was asked.
        EXPECT_EQ(now.disk.value(path) == "what is in the file now", c.asked)
            << "a file changed since is kept when the question is cancelled";
        EXPECT_EQ(restored->dirty(), c.asked);
        keeper.endCleanly();
    }
}

// The copies must be gone once the answer is handled, without a clean end of the asking run, and
// the blank project stays as it was.
TEST_F(RecoveryKeeperTest, DiscardDeletesTheCopiesAndTheirImages)
{
    {
        FakeBridge ended;
        Workspace was(ended);
        was.newDoc();
        RecoveryKeeper keeper(was, folder);
        keepOneImage(was, keeper);
    }
    host.restoreAnswer = RestoreAnswer::Discard;
    RecoveryKeeper keeper(workspace, folder);
    run(keeper.offerLeftovers());
    EXPECT_EQ(workspace.docs(), QList<Doc*>{first});
    EXPECT_TRUE(recordsUnder(folder).isEmpty());
    EXPECT_TRUE(entriesIn(folder).isEmpty());
}

TEST_F(RecoveryKeeperTest, ACopyRestoredWithoutAnImageSaysSoAndIsKeptUntilItIsSaved)
{
    QString endedRun;
    {
        FakeBridge ended;
        Workspace was(ended);
        RecoveryKeeper keeper(was, folder);
        was.newDoc()->setTitle(u"Hurt"_s);
        // The two colours give different bytes and so two entries. With one colour both projects
        // would share an entry, and removing it would hurt both.
        keepOneImage(was, keeper, Qt::red);
        was.newDoc()->setTitle(u"Fine"_s);
        keepOneImage(was, keeper, Qt::blue);
        // Remembered by name, because the restoring run adds a folder of its own to the same
        // place.
        endedRun = runsUnder(folder).value(0);
    }
    // The image the first project shows is lost; the second shows another.
    const QString hurtImage = QString::fromLatin1(storeKeyOf(imageBytes(16, 8, "PNG", Qt::red)));
    ASSERT_EQ(entriesIn(folder).size(), 2);
    // An entry's file name is the key of its bytes, so this takes away the red image alone.
    ASSERT_TRUE(QFile::remove(folder + u"/images/"_s + hurtImage));

    host.restoreAnswer = RestoreAnswer::Restore;
    RecoveryKeeper keeper(workspace, folder);
    QSignalSpy updated(&keeper, &RecoveryKeeper::updated);
    run(keeper.offerLeftovers());
    EXPECT_EQ(host.asked, QStringList{u"askRestore 2"_s});
    EXPECT_EQ(host.errors, QStringList{u"\"Hurt\" was restored without 1 of its images: it is "
                                       "missing from its recovery copy."_s});
    ASSERT_EQ(workspace.docs().size(), 2);
    // The order in which the copies are restored is not relied on; the project is found by its
    // title.
    Doc* hurt =
        workspace.docs()[0]->title() == u"Hurt"_s ? workspace.docs()[0] : workspace.docs()[1];
    EXPECT_EQ(hurt->title(), u"Hurt"_s);
    EXPECT_TRUE(hurt->dirty());
    ASSERT_EQ(hurt->items().size(), 1) << "the item stays, without its image's bytes";

    // Written again under this run; the ended run keeps only the copy that was not whole.
    ASSERT_TRUE(updated.wait(5000));
    // Three records: this run's copies of both projects, and the ended run's copy of "Hurt". The
    // ended copy of "Fine" was restored whole and is no longer needed.
    EXPECT_EQ(recordsUnder(folder).size(), 3);
    EXPECT_EQ(runsUnder(folder).size(), 2);
    EXPECT_TRUE(runsUnder(folder).contains(endedRun));

    host.saveAnswers = {u"/p/Hurt.olvarent"_s};
    ASSERT_TRUE(run(workspace.save(hurt)));
    // Saved: the old copy goes, and the saved project's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runsUnder(folder).contains(endedRun); }, 10000));
    // Of the three records, saving "Hurt" removes two: the ended run's and this run's. What
    // remains is "Fine" with its blue image, the one entry counted below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordsUnder(folder).size() == 1; }, 10000));
    EXPECT_EQ(entriesIn(folder).size(), 1);
}

// A copy may point into the saved file instead of storing the images again, but only while that
// file is the one the project came from. Here the file is replaced with no further edit, and the
// keeper has to notice by itself.
TEST_F(RecoveryKeeperTest, ASavedFileChangedByAnotherProgramIsNoLongerReliedOn)
{
    // A saved project, opened and then edited: its copy refers to the file's images.
    const QString path = dir.path() + u"/Trip.olvarent"_s;
    const QByteArray red = payload('r', 300'000);
    const QByteArray blue = payload('b', 200'000);
    writeFile(
        path,
        encodeProject(
            copyOf(u"x"_s, u"Trip"_s, {imageAsset("a", red), imageAsset("b", blue)}).snapshot));
    // Held in an optional so that reset() can end it in mid-test, as a kill would.
    std::optional<RecoveryKeeper> keeper(std::in_place, workspace, folder);
    Doc* doc = makeProjectDoc(readProject(readFile(path), u"Trip"_s)).release();
    doc->setFilePath(path);
    workspace.adoptDoc(doc);
    // The record on disk, once it holds the project as it is now.
    const auto record = [&]() -> std::optional<RecoveryRecord> {
        const QStringList records = recordsUnder(folder);
        // The caller polls this, so anything not ready gives nullopt: no record yet, one that does
        // not decode, or one whose header is behind the project's present state.
        if (records.size() != 1)
            return std::nullopt;
        try {
            RecoveryRecord read =
                decodeRecord(readFile(folder + u"/sessions/"_s + records.first()));
            if (read.projectHeader == encodeProjectParts(snapshotProject(*doc)).first())
                return read;
        } catch (const AppError&) {
        }
        return std::nullopt;
    };
    const auto inStore = [](const RecoveryRecord& r) {
        // True only when no image depends on the saved file any more. It is checked as false
        // before the file is replaced, so the later wait shows a real change.
        return std::all_of(r.sources.cbegin(), r.sources.cend(),
                           [](const ImageSource& source) { return !source.storeKey.isEmpty(); });
    };
    doc->selectAll();
    doc->nudgeSelected(5, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return record().has_value(); }, 10000));
    ASSERT_TRUE(entriesIn(folder).isEmpty()) << "the copy refers to the saved file";
    ASSERT_FALSE(inStore(*record()));

    // Another program saves over it with other images; the project is not edited again.
    writeFile(
        path + u".new"_s,
        encodeProject(copyOf(u"x"_s, u"Other"_s, {imageAsset("c", payload('c', 900))}).snapshot));
    QProcess mv;
    // A rename puts another file at the path instead of writing into the old one. The path then
    // leads to a single 'c' image, so the red and blue bytes cannot be read from there.
    mv.start(u"mv"_s, {path + u".new"_s, path});
    ASSERT_TRUE(mv.waitForFinished(30000));
    ASSERT_EQ(mv.exitCode(), 0);
    // The images are stored, then the record refers to them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return record() && inStore(*record()); }, 10000));
    QStringList expected{QString::fromLatin1(storeKeyOf(red)),
                         QString::fromLatin1(storeKeyOf(blue))};
    // Sorted because entriesIn() is compared as a list and the order of keys has nothing to do
    // with the order of images.
    expected.sort();
    EXPECT_EQ(entriesIn(folder), expected);

    // Killed now, the copy restores whole.
    keeper.reset();
    RecoveryStore next(folder);
    // The claim works only because the keeper is gone: the copies of a run that is still going are
    // not leftovers.
    const QList<Leftover> leftovers = next.claimLeftovers();
    ASSERT_EQ(leftovers.size(), 1);
    const RestoredCopy restored = next.load(leftovers.first());
    EXPECT_TRUE(restored.incomplete.isEmpty()) << restored.incomplete.toStdString();
    ASSERT_EQ(restored.content.images.size(), 2);
    EXPECT_EQ(restored.content.images[0].blob.bytes, red);
    EXPECT_EQ(restored.content.images[1].blob.bytes, blue);
    // The nudge by 5 was never saved to the file, so this position can only come from the record.
    EXPECT_EQ(restored.content.items.first().x, doc->items().first().x);
}

TEST_F(RecoveryKeeperTest, AnOpenedProjectsFileIsReadOnlyOnceItHasChanged)
{
    if (!bytesRead())
        GTEST_SKIP() << "the system does not tell how many bytes the process has read";
    // Images large next to all else the keeper reads and writes: records, headers, locks.
    const QByteArray red = payload('r', 3'000'000);
    // Together 5,000,000 bytes against a limit of 1,000,000 below: reading even the smaller image
    // from the file would break it.
    const QByteArray blue = payload('b', 2'000'000);
    const auto save = [](const QString& path, const QByteArray& a, const QByteArray& b) {
        writeFile(
            path,
            encodeProject(
                copyOf(u"x"_s, u"Trip"_s, {imageAsset("a", a), imageAsset("b", b)}).snapshot));
    };
    const QString unchanged = dir.path() + u"/Unchanged.olvarent"_s;
    const QString replaced = dir.path() + u"/Replaced.olvarent"_s;
    save(unchanged, red, blue);
    save(replaced, red, blue);
    // Both files are read before the counter is first taken, so opening the projects from these
    // bytes adds nothing to it.
    const QByteArray unchangedBytes = readFile(unchanged);
    const QByteArray replacedBytes = readFile(replaced);
    RecoveryKeeper keeper(workspace, folder);
    QSignalSpy updated(&keeper, &RecoveryKeeper::updated);
    const auto open = [&](const QByteArray& bytes, const QString& path) {
        Doc* doc = makeProjectDoc(readProject(bytes, u"Trip"_s)).release();
        doc->setFilePath(path);
        workspace.adoptDoc(doc);
        return doc;
    };

    // Opened, looked at, then nudged: the copy refers to the file's images, which nothing reads,
    // and their digests, worked out from the bytes the project holds, follow in the record.
    const qint64 before = *bytesRead();
    Doc* doc = open(unchangedBytes, unchanged);
    doc->selectAll();
    doc->nudgeSelected(5, 0);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_LT(*bytesRead() - before, 1'000'000) << "the saved file was read for the first copy";
    // The first write goes out without waiting for the digests, and the second adds them. Both
    // must stay under the same limit, counted from before the project was opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.count() >= 2; }, 10000))
        << "the record was not written again with the digests";
    EXPECT_LT(*bytesRead() - before, 1'000'000) << "the saved file was read for the digests";
    QStringList records = recordsUnder(folder);
    ASSERT_EQ(records.size(), 1);
    RecoveryRecord record = decodeRecord(readFile(folder + u"/sessions/"_s + records.first()));
    EXPECT_EQ(record.projectHeader, encodeProjectParts(snapshotProject(*doc)).first());
    ASSERT_EQ(record.sources.size(), 2);
    // A digest of bytes in the file is worked out like a store key, so the same function gives the
    // expected value.
    EXPECT_EQ(record.sources[0].fileDigest, storeKeyOf(red));
    EXPECT_EQ(record.sources[1].fileDigest, storeKeyOf(blue));
    EXPECT_TRUE(entriesIn(folder).isEmpty());

    // Another program puts other images in the same places of a file whose project is open and
    // unchanged: its first copy does not take them from the file.
    Doc* other = open(replacedBytes, replaced);
    // The title, ids and image lengths are those of the first save, so a check of places and
    // lengths alone would find nothing wrong and the copy would take the 's' and 'c' images.
    save(replaced + u".new"_s, payload('s', 3'000'000), payload('c', 2'000'000));
    ASSERT_EQ(std::rename(qPrintable(replaced + u".new"_s), qPrintable(replaced)), 0);
    // Taken just before the edit, so that writes for the first project are not mistaken for this
    // one's.
    const int seen = int(updated.count());
    other->selectAll();
    other->nudgeSelected(5, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.count() > seen; }, 10000));
    QStringList expected{QString::fromLatin1(storeKeyOf(red)),
                         QString::fromLatin1(storeKeyOf(blue))};
    expected.sort();
    EXPECT_EQ(entriesIn(folder), expected);
    QList<RecoveryRecord> copies;
    // Both projects are open and modified, so each has a record; only the one for the replaced
    // file is kept.
    for (const QString& name : recordsUnder(folder)) {
        copies.append(decodeRecord(readFile(folder + u"/sessions/"_s + name)));
        if (copies.last().filePath != replaced)
            copies.removeLast();
    }
    ASSERT_EQ(copies.size(), 1);
    ASSERT_EQ(copies.first().sources.size(), 2);
    EXPECT_EQ(copies.first().sources[0].storeKey, storeKeyOf(red));
    EXPECT_EQ(copies.first().sources[1].storeKey, storeKeyOf(blue));
}

// The parent of the recovery folder is a plain file, so creating the folder fails whatever rights
// the test runs with. Each attempt signals a failure, but the user gets one notice.
TEST_F(RecoveryKeeperTest, AFolderThatCannotBeWrittenIsToldOnceAndEditingGoesOn)
{
    writeFile(dir.path() + u"/plain"_s, "not a folder");
    RecoveryKeeper keeper(workspace, dir.path() + u"/plain/recovery"_s);
    QSignalSpy failed(&keeper, &RecoveryKeeper::updateFailed);
    QSignalSpy notices(&workspace, &Workspace::noticeChanged);
    run(workspace.addImages({{imageBytes(16, 8, "PNG"), u"image/png"_s}}, std::nullopt));
    ASSERT_TRUE(failed.wait(5000));
    first->selectAll();
    first->nudgeSelected(1, 0);
    ASSERT_TRUE(failed.wait(5000));
    int told = 0;
    // Each comparison adds 1 or 0, so other notices do not disturb the count.
    for (const QList<QVariant>& notice : notices)
        told += notice.first().toString() == u"Recovery copies cannot be written"_s;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(first->items().size(), 1);
    // The import and the nudge: both edits went through although neither could be kept.
    EXPECT_EQ(first->undoCount(), 2);
}

// The project is still modified and unsaved; endCleanly() alone clears the run, and it has done so
// by the time it returns, since nothing is waited for.
TEST_F(RecoveryKeeperTest, ACleanEndLeavesNothingBehind)
{
    RecoveryKeeper keeper(workspace, folder);
    keepOneImage(workspace, keeper);
    keeper.endCleanly();
    EXPECT_TRUE(runsUnder(folder).isEmpty());
    EXPECT_TRUE(entriesIn(folder).isEmpty());
}

} // namespace
