/*
 * Runs a RecoveryStore on a real temporary folder and checks what a later store on the same folder
 * gets back. The usual path is update() by one store, the end of that store's scope without end()
 * to stand for a killed program, then claimLeftovers() and load() by a new store, bundled here as
 * restoreAll(). Between the two, tables of cases alter the record, an image entry, a lock or the
 * saved project file through a `harm` function. Other tests count bytes written, entries, records
 * and run folders to show what is stored and when it goes.
 */
#include "model/app_error.h"
#include "recovery/recovery_store.h"
#include "recovery/recovery_test_support.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a temporary folder of its own. `dir` has to stay ahead of `folder`, which is
// built from its path; a store declared in a test body is gone before the fixture removes the
// folder.
struct RecoveryStoreTest : testing::Test
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/recovery"_s;
    // Both images are far larger than a record, so the store's count of bytes written shows
    // whether an image was written. The seeds differ, which gives the two different bytes and so
    // separate entries in the images folder.
    const QByteArray red = payload('r', 300'000);
    const QByteArray blue = payload('b', 200'000);

    // Claims the copies of runs that have ended with a store of a new run, and loads each, in the
    // order of their titles; a copy that cannot be loaded gives its message instead.
    struct Loaded
    {
        QString title;
        std::optional<RestoredCopy> copy;
        QString failure;
    };
    // The claims are still held by `store` on return, so the test decides whether to release,
    // discard or settle them. Sorting by title makes the indexes used in the tests independent of
    // the order in which claimLeftovers() lists the copies: "Moodboard" comes before "Project 2".
    QList<Loaded> restoreAll(RecoveryStore& store)
    {
        QList<Loaded> loaded;
        for (const Leftover& leftover : store.claimLeftovers()) {
            Loaded one{leftover.title, std::nullopt, {}};
            try {
                one.copy = store.load(leftover);
            } catch (const AppError& error) {
                one.failure = error.message();
            }
            loaded.append(one);
        }
        std::sort(loaded.begin(), loaded.end(),
                  [](const Loaded& a, const Loaded& b) { return a.title < b.title; });
        return loaded;
    }

    // Writes a saved project of `red` and `blue` to `path`; its copy once opened from there and
    // edited, whose images share the file's bytes.
    RecoveryCopy openedAndEdited(const QString& path) const
    {
        writeFile(
            path,
            encodeProject(
                copyOf(u"x"_s, u"Trip"_s, {imageAsset("a", red), imageAsset("b", blue)}).snapshot));
        const ProjectContent opened = readProject(readFile(path), u"Trip"_s);
        QList<Asset> assets;
        for (const StoredImage& image : opened.images)
            assets.append(makeAsset(image.blob, image.width, image.height, image.id));
        RecoveryCopy copy = copyOf(u"d1"_s, u"Trip"_s, assets, path);
        // copyOf() puts the first item at x = 50 * 0 = 0, so a 7 found after restoring can only
        // come from the record and not from the saved file, where the item is still at 0.
        copy.snapshot.items[0].x = 7; // the edit that made it modified
        return copy;
    }
};

TEST_F(RecoveryStoreTest, AnotherRunRestoresEachCopyAsItWasAndImagesAreStoredOnce)
{
    {
        RecoveryStore store(folder);
        ASSERT_TRUE(store.ready());
        // The same picture in two projects, under different ids.
        store.update({copyOf(u"d1"_s, u"Moodboard"_s, {imageAsset("a", red), imageAsset("b", blue)},
                             u"/boards/Moodboard.olvarent"_s),
                      copyOf(u"d2"_s, u"Project 2"_s, {imageAsset("c", red)})},
                     {u"d1"_s, u"d2"_s});
        // Three uses of images but two distinct contents: red is `a` in d1 and `c` in d2, and
        // entries are keyed by their bytes, so it takes one entry.
        EXPECT_EQ(entriesIn(folder).size(), 2);
        EXPECT_EQ(recordsUnder(folder).size(), 2);
        // The image bytes once, and records of a few hundred bytes each.
        EXPECT_GE(store.bytesWritten(), red.size() + blue.size());
        // The two images take 500,000 bytes; writing red a second time would bring 800,000, far
        // over the 4096 allowed for both records.
        EXPECT_LT(store.bytesWritten(), red.size() + blue.size() + 4096);
        // The store goes without end(), as when its program is killed.
    }

    RecoveryStore next(folder);
    const QList<Loaded> loaded = restoreAll(next);
    ASSERT_EQ(loaded.size(), 2);
    ASSERT_TRUE(loaded[0].copy) << loaded[0].failure.toStdString();
    ASSERT_TRUE(loaded[1].copy) << loaded[1].failure.toStdString();
    const RestoredCopy& board = *loaded[0].copy;
    EXPECT_EQ(board.filePath, u"/boards/Moodboard.olvarent"_s);
    EXPECT_EQ(board.content.title, u"Moodboard"_s);
    EXPECT_EQ(board.content.view, (View{12.5, -3, 0.5}));
    EXPECT_EQ(board.content.items,
              copyOf(u"d1"_s, u"Moodboard"_s, {imageAsset("a", red), imageAsset("b", blue)})
                  .snapshot.items);
    ASSERT_EQ(board.content.images.size(), 2);
    EXPECT_EQ(board.content.images[0].id, u"a"_s);
    EXPECT_EQ(board.content.images[0].blob.bytes, red);
    EXPECT_EQ(board.content.images[0].blob.type, u"image/png"_s);
    EXPECT_EQ(board.content.images[1].blob.bytes, blue);
    EXPECT_EQ(loaded[1].copy->content.title, u"Project 2"_s);
    EXPECT_TRUE(loaded[1].copy->filePath.isEmpty());
    EXPECT_EQ(loaded[1].copy->content.images.value(0).blob.bytes, red);
}

TEST_F(RecoveryStoreTest, ANudgeRewritesTheRecordOnly)
{
    RecoveryStore store(folder);
    RecoveryCopy copy = copyOf(u"d1"_s, u"Board"_s, {imageAsset("a", red), imageAsset("b", blue)});
    store.update({copy}, {u"d1"_s});
    const qint64 before = store.bytesWritten();
    copy.snapshot.items[1].x += 1;
    store.update({copy}, {u"d1"_s});
    EXPECT_GT(store.bytesWritten(), before);
    // Even the smaller image alone is 200,000 bytes, so 2048 leaves room for the record and none
    // for an image.
    EXPECT_LT(store.bytesWritten() - before, 2048);
    EXPECT_EQ(entriesIn(folder).size(), 2);
}

TEST_F(RecoveryStoreTest, ImagesOfTheProjectsSavedFileAreReferredToWhileTheFileIsUnchanged)
{
    const QString path = dir.path() + u"/Trip.olvarent"_s;
    const RecoveryCopy copy = openedAndEdited(path);
    const QByteArray saved = readFile(path);

    {
        RecoveryStore store(folder);
        store.update({copy}, {u"d1"_s});
        EXPECT_TRUE(entriesIn(folder).isEmpty());
        EXPECT_LT(store.bytesWritten(), 2048);
    }
    {
        RecoveryStore next(folder);
        const QList<Loaded> loaded = restoreAll(next);
        ASSERT_EQ(loaded.size(), 1);
        ASSERT_TRUE(loaded[0].copy) << loaded[0].failure.toStdString();
        EXPECT_EQ(loaded[0].copy->content.items.first().x, 7);
        EXPECT_EQ(loaded[0].copy->content.images[0].blob.bytes, red);
        EXPECT_EQ(loaded[0].copy->content.images[1].blob.bytes, blue);
        // Gives the copy back with its record intact, so that the store below can claim it a
        // second time.
        next.releaseClaims();
    }

    // The same bytes written again are another version of the file, which still holds them.
    writeFile(path, saved);
    RecoveryStore after(folder);
    const QList<Loaded> loaded = restoreAll(after);
    ASSERT_EQ(loaded.size(), 1);
    ASSERT_TRUE(loaded[0].copy) << loaded[0].failure.toStdString();
    EXPECT_TRUE(loaded[0].copy->incomplete.isEmpty());
    EXPECT_EQ(loaded[0].copy->content.images[1].blob.bytes, blue);
}

TEST_F(RecoveryStoreTest, AnImageTheSavedFileNoLongerHoldsIsCopied)
{
    const QString path = dir.path() + u"/Trip.olvarent"_s;
    const RecoveryCopy copy =
        copyOf(u"d1"_s, u"Trip"_s, {imageAsset("a", red), imageAsset("b", blue)}, path);
    QByteArray file = encodeProject(copy.snapshot);
    // Another program changed one byte of the second image; the project in memory has the first
    // version.
    file[file.size() - 10] = char(file[file.size() - 10] ^ 1);
    writeFile(path, file);

    RecoveryStore store(folder);
    store.update({copy}, {u"d1"_s});
    // Whether to copy is decided image by image: red is still in the file and is only referred to,
    // while blue differs there by one byte and gets the single entry. The entry's name is the key
    // made from the image's bytes.
    EXPECT_EQ(entriesIn(folder), QStringList{QString::fromLatin1(storeKeyOf(blue))});
}

// Runs a program as a shell or another application would, and expects it to succeed.
void runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started ends here too, as waitForFinished() then returns false. The
    // assertion leaves only this function; the test that called it goes on, with the failure
    // recorded.
    ASSERT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
}

TEST_F(RecoveryStoreTest, ACopyReferringToItsSavedFileSurvivesWhatKeepsTheBytesAndTellsWhatIsLost)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& path, const QByteArray& other)> harm;
        // How many of the two images are lost.
        int lost;
    };
    // The cases that lose 0 images change the file's times, mode, attributes, link count or inode
    // but not its bytes. The images must still be found then, so such a change alone may not count
    // as a loss.
    const Case cases[] = {
        {"touched",
         [](const QString& path, const QByteArray&) {
             runProgram(u"touch"_s, {u"-d"_s, u"2001-02-03 04:05:06"_s, path});
         },
         0},
        {"made read-only",
         [](const QString& path, const QByteArray&) {
             runProgram(u"chmod"_s, {u"a-w"_s, path});
         },
         0},
        {"given an extended attribute",
         [](const QString& path, const QByteArray&) {
             const QByteArray name = QFile::encodeName(path);
             if (::setxattr(name.constData(), "user.olvarent.tag", "x", 1, 0) != 0)
                 GTEST_SKIP() << "the file system takes no extended attributes";
         },
         0},
        {"hard-linked",
         [](const QString& path, const QByteArray&) {
             runProgram(u"ln"_s, {path, path + u".link"_s});
         },
         0},
        {"moved away and back",
         [](const QString& path, const QByteArray&) {
             runProgram(u"mv"_s, {path, path + u".away"_s});
             runProgram(u"mv"_s, {path + u".away"_s, path});
         },
         0},
        {"replaced by an identical copy",
         [](const QString& path, const QByteArray&) {
             // The copy is a new file with an inode of its own, renamed over the original, so the
             // path names another file that holds the same bytes.
             runProgram(u"cp"_s, {path, path + u".copy"_s});
             runProgram(u"mv"_s, {path + u".copy"_s, path});
         },
         0},
        {"saved by another program with other images",
         [](const QString& path, const QByteArray& other) {
             writeFile(path + u".new"_s, other);
             runProgram(u"mv"_s, {path + u".new"_s, path});
         },
         2},
        {"removed", [](const QString& path, const QByteArray&) { runProgram(u"rm"_s, {path}); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const QString root = here.path() + u"/recovery"_s;
        const QString path = here.path() + u"/Trip.olvarent"_s;
        const RecoveryCopy copy = openedAndEdited(path);
        {
            RecoveryStore store(root);
            store.update({copy}, {u"d1"_s});
            // Without this the cases would prove nothing: had the images been copied into the
            // folder, they would come back whatever happened to the saved file.
            ASSERT_TRUE(entriesIn(root).isEmpty()) << "the copy refers to the saved file";
        }
        // This file has ids a and b too, but with each other's bytes, and one more image in front.
        // Both images count as lost in that case, so an id found again is not enough, and the same
        // bytes under another id are not taken.
        const QByteArray other = encodeProject(copyOf(u"x"_s, u"Trip"_s,
                                                      {imageAsset("c", payload('c', 1000)),
                                                       imageAsset("a", blue), imageAsset("b", red)})
                                                   .snapshot);
        c.harm(path, other);
        if (testing::Test::IsSkipped())
            continue;

        RecoveryStore next(root);
        const QList<Loaded> loaded = restoreAll(next);
        ASSERT_EQ(loaded.size(), 1);
        ASSERT_TRUE(loaded[0].copy) << loaded[0].failure.toStdString();
        const RestoredCopy& restored = *loaded[0].copy;
        EXPECT_EQ(restored.content.items.size(), 2);
        EXPECT_EQ(restored.content.items.first().x, 7);
        ASSERT_EQ(restored.content.images.size(), 2);
        // The table has only 0 and 2 lost images, so both or none is enough here; a case that
        // loses one would need its own expectation.
        const QList<QByteArray> expected =
            c.lost == 0 ? QList<QByteArray>{red, blue} : QList<QByteArray>{{}, {}};
        EXPECT_EQ(restored.content.images[0].blob.bytes, expected[0]);
        EXPECT_EQ(restored.content.images[1].blob.bytes, expected[1]);
        EXPECT_EQ(restored.content.images[0].blob.type, u"image/png"_s);
        if (c.lost == 0) {
            EXPECT_TRUE(restored.incomplete.isEmpty()) << restored.incomplete.toStdString();
            continue;
        }
        EXPECT_EQ(restored.incomplete,
                  u"\"Trip\" was restored without 2 of its images: they were in its saved file, "
                  "which has changed."_s);
        // Kept until the project is saved or given up, then gone with the run it came from.
        next.discardClaims();
        // The record of an incomplete copy outlives discardClaims(), whereas that of a claim not
        // found incomplete goes at once, as with the fifth store in the test of running programs
        // below.
        EXPECT_EQ(recordsUnder(root).size(), 1);
        RecoveryStore meanwhile(root);
        EXPECT_TRUE(meanwhile.claimLeftovers().isEmpty()) << "held by the program that restored it";
        next.settle({restored.recordPath});
        EXPECT_TRUE(recordsUnder(root).isEmpty());
        EXPECT_EQ(runsUnder(root).size(), 2) << "the running stores' folders only";
    }
}

TEST_F(RecoveryStoreTest, OnlyRegularFilesOfTheFolderAreReadAndNoneWithoutEnd)
{
    struct Case
    {
        const char* what;
        // Puts the hostile file in place of one the store reads, given the ended run's record,
        // the folder and the record's one image entry.
        std::function<void(const QString& record, const QString& entry)> harm;
        // Damaged: load() fails. WithoutImage: the copy loads with the image's bytes empty and
        // `incomplete` set. Whole: nothing is lost, since a lock holds no part of the project.
        enum { Damaged, WithoutImage, Whole } outcome;
    };
    const auto fifo = [](const QString& path) {
        // The old file has to go first, as mkfifo() fails on a path that exists. Opening a pipe
        // for reading normally blocks until a writer opens it, and there is none here, so a store
        // that simply opened it would hang.
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    const auto toZero = [](const QString& path) {
        // The result of remove() is not checked, so a path that does not exist yet will do as
        // well. /dev/zero never reaches an end, so reading it whole would not finish.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(u"/dev/zero"_s, path));
    };
    const Case cases[] = {
        {"a record that links to /dev/zero", [&](const QString& r, const QString&) { toZero(r); },
         Case::Damaged},
        {"a record that is a pipe", [&](const QString& r, const QString&) { fifo(r); },
         Case::Damaged},
        {"an entry that links to /dev/zero", [&](const QString&, const QString& e) { toZero(e); },
         Case::WithoutImage},
        {"an entry that is a pipe", [&](const QString&, const QString& e) { fifo(e); },
         Case::WithoutImage},
        {"an entry that links to a file with its bytes",
         [&](const QString&, const QString& e) {
             // The link leads to the right bytes, so the contents cannot be the reason for the
             // loss: the entry is refused because it is a link.
             ASSERT_TRUE(QFile::rename(e, e + u".real"_s));
             ASSERT_TRUE(QFile::link(e + u".real"_s, e));
         },
         Case::WithoutImage},
        {"a run's lock that links to /dev/zero",
         [&](const QString& r, const QString&) {
             // A run's lock lies next to the run's folder and is named after it: for a record
             // run/d1.record it is run.lock.
             toZero(QFileInfo(r).absolutePath() + u".lock"_s);
         },
         Case::Whole},
        {"a run's lock that is a pipe",
         [&](const QString& r, const QString&) { fifo(QFileInfo(r).absolutePath() + u".lock"_s); },
         Case::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const QString root = here.path() + u"/recovery"_s;
        QString record;
        {
            RecoveryStore store(root);
            store.update({copyOf(u"d1"_s, u"Odd"_s, {imageAsset("a", red)})}, {u"d1"_s});
            record = store.runFolder() + u"/d1.record"_s;
        }
        c.harm(record, root + u"/images/"_s + QString::fromLatin1(storeKeyOf(red)));

        RecoveryStore next(root);
        const QList<Loaded> loaded = restoreAll(next);
        ASSERT_EQ(loaded.size(), 1);
        if (c.outcome == Case::Damaged) {
            EXPECT_EQ(loaded[0].failure,
                      u"A project could not be restored: its recovery copy is damaged."_s);
            continue;
        }
        ASSERT_TRUE(loaded[0].copy) << loaded[0].failure.toStdString();
        EXPECT_EQ(loaded[0].copy->content.title, u"Odd"_s);
        const bool whole = c.outcome == Case::Whole;
        EXPECT_EQ(loaded[0].copy->content.images[0].blob.bytes, whole ? red : QByteArray());
        EXPECT_EQ(loaded[0].copy->incomplete,
                  whole ? QString()
                        : u"\"Odd\" was restored without 1 of its images: it is missing from its "
                          "recovery copy."_s);
    }

    // The store's own lock replaced by an endless file: updates go on.
    RecoveryStore store(folder);
    // QFile::link() does not overwrite, so this assertion also needs the constructor to have left
    // no images.lock behind. Placed before the first update, the link is what the store meets when
    // it comes to write entries.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, folder + u"/images.lock"_s));
    store.update({copyOf(u"d1"_s, u"One"_s, {imageAsset("a", red)})}, {u"d1"_s});
    EXPECT_EQ(entriesIn(folder).size(), 1);
    EXPECT_EQ(recordsUnder(folder).size(), 1);
}

TEST_F(RecoveryStoreTest, ImagesGoWithTheLastCopyThatShowsThem)
{
    RecoveryStore store(folder);
    store.update({copyOf(u"d1"_s, u"One"_s, {imageAsset("a", red), imageAsset("b", blue)}),
                  copyOf(u"d2"_s, u"Two"_s, {imageAsset("c", red)})},
                 {u"d1"_s, u"d2"_s});
    // The first list holds the copies to write, the second the ids of the copies to keep. With d1
    // in neither, its record goes and so does blue, while red stays for d2.
    store.update({}, {u"d2"_s});
    EXPECT_EQ(entriesIn(folder), QStringList{QString::fromLatin1(storeKeyOf(red))});
    EXPECT_EQ(recordsUnder(folder).size(), 1);
    store.update({}, {});
    EXPECT_TRUE(entriesIn(folder).isEmpty());
    EXPECT_TRUE(recordsUnder(folder).isEmpty());

    store.update({copyOf(u"d3"_s, u"Three"_s, {imageAsset("a", red)})}, {u"d3"_s});
    // end() is the orderly finish: unlike a store that just goes out of scope, it leaves no
    // record, entry or run folder of this run.
    store.end();
    EXPECT_TRUE(entriesIn(folder).isEmpty());
    EXPECT_TRUE(runsUnder(folder).isEmpty());
}

TEST_F(RecoveryStoreTest, ADamagedOrIncompleteCopyIsNamedAndTheOthersRestore)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& record, const QString& entry)> harm;
        QString failure;
    };
    const QString damaged = u"A project could not be restored: its recovery copy is damaged."_s;
    const QString missing =
        u"\"Hurt\" was restored without 1 of its images: it is missing from its recovery copy."_s;
    const Case cases[] = {
        {"a flipped byte in the record",
         [](const QString& record, const QString&) {
             QByteArray bytes = readFile(record);
             // Flips one bit in the middle byte. The length stays the same, so only a check of the
             // contents can notice, and the record has to fail as a whole even if the altered byte
             // would still parse.
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
             writeFile(record, bytes);
         },
         damaged},
        {"a cut record",
         [](const QString& record, const QString&) {
             writeFile(record, readFile(record).left(40));
         },
         damaged},
        {"an entry gone", [](const QString&, const QString& entry) { QFile::remove(entry); },
         missing},
        {"a cut entry",
         [](const QString&, const QString& entry) { writeFile(entry, readFile(entry).left(10)); },
         missing},
        {"an entry of the right size with other bytes",
         [](const QString&, const QString& entry) {
             // The entry keeps its 5000 bytes and its name, so only a check of its contents can
             // show that it is no longer the image.
             QByteArray bytes = readFile(entry);
             bytes[5] = char(bytes[5] ^ 1);
             writeFile(entry, bytes);
         },
         missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const QString root = here.path() + u"/recovery"_s;
        QString record;
        {
            RecoveryStore store(root);
            store.update({copyOf(u"hurt"_s, u"Hurt"_s, {imageAsset("a", payload('h', 5000))}),
                          copyOf(u"fine"_s, u"Fine"_s, {imageAsset("b", blue)})},
                         {u"hurt"_s, u"fine"_s});
            record = store.runFolder() + u"/hurt.record"_s;
        }
        c.harm(record, root + u"/images/"_s + QString::fromLatin1(storeKeyOf(payload('h', 5000))));

        RecoveryStore next(root);
        const QList<Loaded> loaded = restoreAll(next);
        ASSERT_EQ(loaded.size(), 2);
        const auto fine = std::find_if(loaded.cbegin(), loaded.cend(), [](const Loaded& l) {
            return l.copy && l.copy->content.title == u"Fine"_s;
        });
        ASSERT_NE(fine, loaded.cend());
        EXPECT_TRUE(fine->copy->incomplete.isEmpty());
        const auto hurt = std::find_if(loaded.cbegin(), loaded.cend(),
                                       [&](const Loaded& l) { return &l != &*fine; });
        if (c.failure == damaged) {
            EXPECT_FALSE(hurt->copy);
            EXPECT_EQ(hurt->failure, c.failure);
            continue;
        }
        // Restored with what it has, the lost image without bytes, its record kept.
        ASSERT_TRUE(hurt->copy) << hurt->failure.toStdString();
        EXPECT_EQ(hurt->copy->incomplete, c.failure);
        EXPECT_EQ(hurt->copy->content.items.size(), 1);
        EXPECT_TRUE(hurt->copy->content.images.value(0).blob.bytes.isEmpty());
        next.discardClaims();
        // Two records were claimed; discardClaims() removes that of Fine and keeps that of Hurt,
        // which was restored incomplete.
        EXPECT_EQ(recordsUnder(root).size(), 1);
        next.settle({hurt->copy->recordPath});
        EXPECT_TRUE(recordsUnder(root).isEmpty());
        EXPECT_TRUE(entriesIn(root).isEmpty());
    }
}

TEST_F(RecoveryStoreTest, ARunningProgramsCopiesAreLeftAloneAndAnEndedOnesAreOfferedUntilSettled)
{
    std::optional<RecoveryStore> first(std::in_place, folder);
    first->update({copyOf(u"d1"_s, u"One"_s, {imageAsset("a", red)})}, {u"d1"_s});

    RecoveryStore second(folder);
    EXPECT_TRUE(second.claimLeftovers().isEmpty());
    second.discardClaims();
    EXPECT_EQ(recordsUnder(folder).size(), 1);

    first.reset();
    {
        RecoveryStore third(folder);
        ASSERT_EQ(third.claimLeftovers().size(), 1);
        // While claimed, no other run sees the copy.
        RecoveryStore fourth(folder);
        EXPECT_TRUE(fourth.claimLeftovers().isEmpty());
        // Releasing leaves the record where it is and opens it to other stores again, which the
        // fifth store relies on.
        third.releaseClaims();
    }
    RecoveryStore fifth(folder);
    ASSERT_EQ(fifth.claimLeftovers().size(), 1);
    fifth.discardClaims();
    EXPECT_TRUE(recordsUnder(folder).isEmpty());
    EXPECT_TRUE(entriesIn(folder).isEmpty());
    // Runs that ended without copies were cleared on the way; the running ones stay.
    QStringList running{QFileInfo(second.runFolder()).fileName(),
                        QFileInfo(fifth.runFolder()).fileName()};
    // The names of run folders need not sort in the order of creation, while runsUnder() lists
    // them by name.
    running.sort();
    EXPECT_EQ(runsUnder(folder), running);
    RecoveryStore sixth(folder);
    EXPECT_TRUE(sixth.claimLeftovers().isEmpty());
}

TEST_F(RecoveryStoreTest, AFolderThatCannotBeMadeFailsEveryUpdateAndOffersNothing)
{
    // A plain file where a parent folder is needed makes the creation fail for any user, which
    // taking away permissions would not do for root.
    writeFile(dir.path() + u"/plain"_s, "not a folder");
    RecoveryStore store(dir.path() + u"/plain/recovery"_s);
    EXPECT_FALSE(store.ready());
    EXPECT_THROW(store.update({copyOf(u"d1"_s, u"One"_s, {imageAsset("a", red)})}, {u"d1"_s}),
                 AppError);
    // Only update() reports the failure by throwing; asking for leftovers gives an empty list, and
    // end() has to pass without an exception.
    EXPECT_TRUE(store.claimLeftovers().isEmpty());
    store.end();
}

} // namespace
