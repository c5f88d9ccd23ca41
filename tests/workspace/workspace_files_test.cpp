/*
 * Runs the workspace's open, add, save and copy operations against a fake host whose disk, dialog
 * answers and write failures are set by the test beforehand. Each operation is a task that run()
 * carries to its end; some tests keep the task and change the workspace while it is pending.
 * Results are read from the open projects, the notice, the host's record of errors and reads, and
 * the bytes on the fake disk.
 */
#include "project/project_file.h"
#include "workspace_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds the file through a real Doc and encodeProject, so its bytes follow the current format.
// The Doc is titled "Stored", which lets tests tell a title taken from the file name from one kept
// in the file.
QByteArray projectFileWith(int images)
{
    Doc doc("Stored");
    QList<Asset> assets;
    for (int i = 0; i < images; ++i)
        assets.append(makeAsset({imageBytes(40, 20, "PNG"), "image/png"}, 40, 20));
    doc.place(assets, {0, 0}, {});
    const QByteArray file = encodeProject(doc);
    doc.dispose();
    return file;
}

TEST_F(WorkspaceTest, OpeningReplacesOnlyALoneBlankProject)
{
    host.disk.insert("/p/trip.2024.olvarent", projectFileWith(1));
    host.disk.insert("/p/b.olvarent", projectFileWith(0));
    run(workspace.openPaths({"/p/trip.2024.olvarent"}));
    // The title is the file name without its last extension, not the "Stored" written inside.
    EXPECT_EQ(titles(), QStringList({"trip.2024"}));
    EXPECT_EQ(workspace.active()->filePath(), "/p/trip.2024.olvarent");
    EXPECT_EQ(workspace.active()->items().size(), 1);
    EXPECT_FALSE(workspace.active()->dirty());
    EXPECT_EQ(workspace.notice(), "Opened trip.2024");

    workspace.newDoc();
    EXPECT_EQ(workspace.active()->title(), "Project 2") << "the replaced project's number is spent";
    // trip.2024 and the blank Project 2 are both open now, so b is added as a third.
    run(workspace.openPaths({"/p/b.olvarent"}));
    EXPECT_EQ(titles(), QStringList({"trip.2024", "Project 2", "b"}))
        << "with two projects open a blank one is not replaced";
}

TEST_F(WorkspaceTest, OpeningAnOpenPathActivatesItWithoutReading)
{
    host.disk.insert("/p/a.olvarent", projectFileWith(1));
    // The same path twice in one call must give one project, not two.
    run(workspace.openPaths({"/p/a.olvarent", "/p/a.olvarent"}));
    EXPECT_EQ(titles(), QStringList({"a"}));
    Doc* opened = workspace.active();
    workspace.newDoc();
    // A known notice and an empty record of reads: if the next call read the file or announced it,
    // one of the two would change.
    workspace.flash("other");
    host.reads.clear();
    run(workspace.openPaths({"/p/a.olvarent"}));
    EXPECT_EQ(workspace.active(), opened);
    EXPECT_TRUE(host.reads.isEmpty());
    EXPECT_EQ(workspace.notice(), "other");

    host.disk.insert("/p/A.olvarent", projectFileWith(1));
    run(workspace.openPaths({"/p/A.olvarent"}));
    EXPECT_EQ(workspace.docs().size(), 3) << "another letter case is another path";
}

TEST_F(WorkspaceTest, FailingPathsShowTheirOwnErrorAndTheRestGoesOn)
{
    // The length is stated because the literal contains zeros: 8 letters, two groups of 4 bytes
    // and the 2 braces make 18.
    host.disk.insert("/p/bad.olvarent", QByteArray("OLVARENT\x01\0\0\0\xff\0\0\0{}", 18));
    host.disk.insert("/p/cat.png", imageBytes(30, 10, "PNG"));
    run(workspace.openPaths({"/p/missing.png", "/p/bad.olvarent", "/p/cat.png"}));
    EXPECT_EQ(host.errors, QStringList({"/p/missing.png: No such file or directory (os error 2)",
                                        "The project file is damaged."}));
    EXPECT_EQ(titles(), QStringList({"Project 1"}));
    ASSERT_EQ(first->items().size(), 1);
    // Placed at the world point under the board area's centre.
    EXPECT_EQ(first->items()[0].x, 400 - 15);
    // Half of the 30 x 10 image is taken off the centre at (400, 300), which puts its corner at
    // (385, 295).
    EXPECT_EQ(first->items()[0].y, 300 - 5);
}

TEST_F(WorkspaceTest, ImagesOfOneBatchAreOneStepAndFailuresAreCounted)
{
    run(workspace.addImages({{imageBytes(100, 50, "PNG"), "image/png"},
                             {QByteArray("not an image"), "image/png"},
                             {imageBytes(100, 50, "JPEG"), "image/jpeg"}},
                            QPointF(0, 0)));
    const ItemList items = first->items();
    ASSERT_EQ(items.size(), 2);
    // The gap runs from the right edge of the first image to the left edge of the second; the
    // unreadable one between them leaves no space.
    EXPECT_EQ(items[1].x - (items[0].x + items[0].w), 16) << "side by side";
    EXPECT_EQ(first->undoCount(), 1);
    EXPECT_EQ(workspace.notice(), "1 file could not be read as an image");

    Doc* second = workspace.newDoc();
    run(workspace.addImages({{"x", ""}, {"y", ""}}, std::nullopt));
    EXPECT_EQ(workspace.notice(), "2 files could not be read as an image");
    EXPECT_FALSE(second->dirty()) << "nothing placed, nothing modified";
    EXPECT_EQ(second->undoCount(), 0);
}

TEST_F(WorkspaceTest, ImagesLandInTheProjectActiveWhenDecodingStarted)
{
    // Started but not yet awaited: addImages has to settle on its project during this call, before
    // newDoc makes another one active.
    auto task = workspace.addImages({{imageBytes(64, 64, "PNG"), "image/png"}}, std::nullopt);
    Doc* other = workspace.newDoc();
    run(std::move(task));
    EXPECT_EQ(first->items().size(), 1);
    EXPECT_TRUE(other->items().isEmpty());
}

TEST_F(WorkspaceTest, ProjectAndImagesFromOneSelection)
{
    host.disk.insert("/p/board.olvarent", projectFileWith(0));
    host.disk.insert("/p/a.png", imageBytes(10, 10, "PNG"));
    host.disk.insert("/p/b.jpg", imageBytes(10, 10, "JPEG"));
    // a.png stands before the project in the selection and must still land in it, not in the blank
    // project that board replaces.
    host.openAnswers = {{"/p/a.png", "/p/board.olvarent", "/p/b.jpg"}};
    run(workspace.openDialog());
    EXPECT_EQ(titles(), QStringList({"board"}));
    const ItemList items = workspace.active()->items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(workspace.active()->assets().value(items[1].assetId).blob().type, "image/jpeg");

    host.openAnswers = {{}};
    run(workspace.openDialog());
    EXPECT_EQ(workspace.docs().size(), 1);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(WorkspaceTest, DroppedFilesOpenProjectsWithoutPathAndCountOtherFiles)
{
    // The project is known by its extension in any letter case, as its type is empty. The text
    // file is tried as an image and counted as a failure.
    run(workspace.addFiles(
        {{"notes.txt", {"hello", "text/plain"}}, {"Dropped.OLVARENT", {projectFileWith(2), ""}}},
        QPointF(5, 5)));
    EXPECT_EQ(titles(), QStringList({"Dropped"}));
    EXPECT_TRUE(workspace.active()->filePath().isEmpty());
    EXPECT_EQ(workspace.notice(), "1 file could not be read as an image");

    // Without a path save() has to ask, and the empty answer cancels it, hence false.
    host.saveAnswers = {std::nullopt};
    EXPECT_FALSE(run(workspace.save()));
    EXPECT_EQ(host.saveDialogProposals, QStringList({"Dropped.olvarent"}));
}

TEST_F(WorkspaceTest, FirstSaveLinksTheProjectToItsFile)
{
    run(workspace.addImages({{imageBytes(8, 8, "PNG"), "image/png"}}, std::nullopt));
    host.saveAnswers = {QString("/p/Trip.olvarent")};
    // Created before the save, so that it catches both changes of busy.
    QSignalSpy busy(&workspace, &Workspace::busyChanged);
    EXPECT_TRUE(run(workspace.save()));
    EXPECT_EQ(first->filePath(), "/p/Trip.olvarent");
    EXPECT_EQ(first->title(), "Trip");
    EXPECT_FALSE(first->dirty());
    EXPECT_EQ(workspace.notice(), "Saved Trip.olvarent");
    EXPECT_EQ(busy.count(), 2) << "busy went up for the write and came down after it";
    EXPECT_FALSE(workspace.busy());
    const ProjectContent stored = readProject(host.disk.value("/p/Trip.olvarent"), QString());
    EXPECT_EQ(stored.title, "Project 1") << "the file keeps the title the project had";
    EXPECT_EQ(stored.items, first->items());

    // Save-as always asks and leaves the old file as it was.
    const QByteArray old = host.disk.value("/p/Trip.olvarent");
    // The edit makes the project differ from Trip.olvarent, so a save that also wrote to the old
    // file would show in the comparison.
    first->selectAll();
    first->nudgeSelected(1, 1);
    host.saveAnswers = {QString("/p/Copy.olvarent")};
    // The second argument asks for a new path although the project already has one.
    EXPECT_TRUE(run(workspace.save(nullptr, true)));
    EXPECT_EQ(host.saveDialogProposals.last(), "Trip.olvarent");
    EXPECT_EQ(host.disk.value("/p/Trip.olvarent"), old);
    EXPECT_EQ(first->title(), "Copy");
}

TEST_F(WorkspaceTest, CancelledOrFailedSaveChangesNothing)
{
    first->setDirty(true);
    QSignalSpy busy(&workspace, &Workspace::busyChanged);
    host.saveAnswers = {std::nullopt};
    EXPECT_FALSE(run(workspace.save()));
    EXPECT_TRUE(first->dirty());
    EXPECT_TRUE(workspace.notice().isEmpty());
    // A cancelled dialog ends the save before any write, so busy never changes.
    EXPECT_EQ(busy.count(), 0);

    // With a path set, save() goes straight to the write, which fails here.
    first->setFilePath("/p/x.olvarent");
    host.failingWrites.insert("/p/x.olvarent",
                              "/p/x.olvarent: No space left on device (os error 28)");
    EXPECT_FALSE(run(workspace.save()));
    EXPECT_EQ(host.errors, QStringList({"/p/x.olvarent: No space left on device (os error 28)"}));
    EXPECT_TRUE(first->dirty());
    EXPECT_EQ(first->title(), "Project 1");
    EXPECT_FALSE(workspace.busy());
}

TEST_F(WorkspaceTest, EditsDuringTheWriteKeepTheProjectModified)
{
    run(workspace.addImages({{imageBytes(8, 8, "PNG"), "image/png"}}, std::nullopt));
    first->setFilePath("/p/x.olvarent");
    host.holdWrites = true;
    auto saving = workspace.save();
    // Waits until the save is held inside the write, so the edit below falls between the encoding
    // and the end of the save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.writesWaiting == 1; }, 5000));
    EXPECT_TRUE(workspace.busy());
    // What the file must hold: the nudge moves x by 10 in the open project only. The save
    // succeeds, yet the project stays modified because the file lacks that move.
    const ItemList beforeEdit = first->items();
    first->selectAll();
    first->nudgeSelected(10, 0);
    emit host.writesReleased();
    EXPECT_TRUE(run(std::move(saving)));
    EXPECT_TRUE(first->dirty());
    EXPECT_EQ(readProject(host.disk.value("/p/x.olvarent"), "x").items, beforeEdit);
}

TEST_F(WorkspaceTest, CopyPutsTheTopmostSelectedImageOnTheClipboardAsPng)
{
    const QByteArray png = imageBytes(12, 7, "PNG", Qt::blue);
    run(workspace.addImages({{png, "image/png"}, {imageBytes(30, 20, "JPEG"), "image/jpeg"}},
                            std::nullopt));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Nothing is selected and the clipboard is emptied, so a PNG found there could only come from
    // this copy.
    first->select({});
    clipboard->clear();
    run(workspace.copySelected());
    const QMimeData* empty = clipboard->mimeData();
    EXPECT_TRUE(!empty || !empty->hasFormat("image/png"));
    EXPECT_TRUE(workspace.notice().isEmpty());

    first->selectAll();
    run(workspace.copySelected());
    EXPECT_EQ(workspace.notice(), "Image copied");
    QImage copied;
    ASSERT_TRUE(copied.loadFromData(clipboard->mimeData()->data("image/png"), "PNG"));
    // The size tells the two images apart: 30 x 20 is the JPEG, added last and so on top, and it
    // arrives converted to PNG.
    EXPECT_EQ(copied.size(), QSize(30, 20));

    first->select({first->items()[0].id});
    run(workspace.copySelected());
    EXPECT_EQ(clipboard->mimeData()->data("image/png"), png) << "PNG bytes go as they are";
}

} // namespace
