/*
 * Drives a workspace over a fake host to check which project becomes active, how notices and
 * errors surface, and when closing asks about unsaved work. Tests start from the fixture's blank
 * project and load the host's answers before a close begins. They then compare the questions,
 * errors and disk contents the host recorded, so the order of steps matters. Closing is a
 * coroutine: run() finishes it at once, while the last test holds the task to edit midway.
 */
#include "project/project_file.h"
#include "workspace_test_support.h"

#include <QSignalSpy>
#include <QTest>

namespace {

TEST_F(WorkspaceTest, StartsWithOneBlankProjectAndNumbersNeverRepeat)
{
    EXPECT_EQ(titles(), QStringList({"Project 1"}));
    EXPECT_EQ(workspace.active(), first);
    EXPECT_FALSE(first->dirty());
    EXPECT_EQ(workspace.viewport(), (Viewport{800, 600}));

    // Closing the sole project brings in a blank one with the next number: 1 gives way to 2, then
    // 2 to 3.
    EXPECT_TRUE(run(workspace.close(first)));
    EXPECT_EQ(titles(), QStringList({"Project 2"}));
    EXPECT_TRUE(run(workspace.close(workspace.active())));
    EXPECT_EQ(titles(), QStringList({"Project 3"}));
    EXPECT_EQ(workspace.active()->title(), "Project 3");
}

TEST_F(WorkspaceTest, CycleWrapsBothWays)
{
    workspace.cycle(1);
    EXPECT_EQ(workspace.active(), first);
    Doc* second = workspace.newDoc();
    Doc* third = workspace.newDoc();
    // newDoc() activates what it creates, so third is active here: from index 2 of 3, one step
    // forward wraps to 0, and one back returns to 2.
    workspace.cycle(1);
    EXPECT_EQ(workspace.active(), first);
    workspace.cycle(-1);
    EXPECT_EQ(workspace.active(), third);
    workspace.cycle(-1);
    EXPECT_EQ(workspace.active(), second);
}

TEST_F(WorkspaceTest, NewerNoticeReplacesOlderAndEveryNoticeClears)
{
    QSignalSpy notices(&workspace, &Workspace::noticeChanged);
    workspace.flash("first");
    workspace.flash("second");
    EXPECT_EQ(workspace.notice(), "second");
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace.notice().isEmpty(); }, 10000));
    // Two flashes and a single clearing make 3.
    EXPECT_EQ(notices.count(), 3) << "the first notice must not clear the second early";
}

TEST_F(WorkspaceTest, GuardShowsOneErrorClearsBusyAndLetsTheCallerGoOn)
{
    bool after = false;
    run([&]() -> QCoro::Task<> {
        co_await workspace.guard([]() -> QCoro::Task<> {
            // The unreachable co_return below makes this lambda a coroutine, so the exception
            // travels in the task and reaches guard when it is awaited.
            throw AppError("disk on fire");
            co_return;
        });
        after = true;
    }());
    EXPECT_TRUE(after);
    EXPECT_EQ(host.errors, QStringList({"disk on fire"}));
    EXPECT_FALSE(workspace.busy());
}

TEST_F(WorkspaceTest, ClosingChoosesTheNeighbourAndAsksOnlyAboutModifiedProjects)
{
    Doc* b = workspace.newDoc();
    Doc* c = workspace.newDoc();
    first->setTitle("A");
    b->setTitle("B");
    c->setTitle("C");

    workspace.activate(b);
    EXPECT_TRUE(run(workspace.close(first)));
    EXPECT_EQ(workspace.active(), b) << "closing an inactive project keeps the active one";
    // With B and C left, closing B activates the project that moves into its place.
    EXPECT_TRUE(run(workspace.close(b)));
    EXPECT_EQ(workspace.active(), c);

    Doc* d = workspace.newDoc();
    EXPECT_TRUE(run(workspace.close(d)));
    EXPECT_EQ(workspace.active(), c) << "closing the last tab activates the new last one";
    EXPECT_TRUE(host.saveChangesQuestions.isEmpty());
}

TEST_F(WorkspaceTest, ClosingAModifiedProjectAsksAndHonoursEachAnswer)
{
    Doc* other = workspace.newDoc();
    first->setDirty(true);

    // newDoc() left the other project active, so asking about the first one has to switch to it.
    host.saveChangesAnswers = {SaveAnswer::Cancel};
    EXPECT_FALSE(run(workspace.close(first)));
    EXPECT_EQ(workspace.active(), first) << "the project asked about is shown";
    EXPECT_EQ(host.saveChangesQuestions, QStringList({"Project 1"}));

    host.saveChangesAnswers = {SaveAnswer::Save};
    // The project has no path yet, so saving must ask for one; nullopt gives none, which abandons
    // the close and leaves the project modified.
    host.saveAnswers = {std::nullopt};
    EXPECT_FALSE(run(workspace.close(first)));
    EXPECT_TRUE(workspace.docs().contains(first));
    EXPECT_TRUE(first->dirty());

    first->setFilePath("/p/a.olvarent");
    host.failingWrites.insert("/p/a.olvarent", "/p/a.olvarent: Permission denied (os error 13)");
    host.saveChangesAnswers = {SaveAnswer::Save};
    EXPECT_FALSE(run(workspace.close(first)));
    EXPECT_EQ(host.errors, QStringList({"/p/a.olvarent: Permission denied (os error 13)"}));
    EXPECT_TRUE(workspace.docs().contains(first));

    host.saveChangesAnswers = {SaveAnswer::Discard};
    EXPECT_TRUE(run(workspace.close(first)));
    EXPECT_EQ(workspace.docs(), QList<Doc*>({other}));
    EXPECT_TRUE(host.disk.isEmpty()) << "nothing was written";
}

TEST_F(WorkspaceTest, ClosingWithSaveWritesToTheProjectsPath)
{
    first->setFilePath("/p/a.olvarent");
    first->setDirty(true);
    host.saveChangesAnswers = {SaveAnswer::Save};
    EXPECT_TRUE(run(workspace.close(first)));
    EXPECT_TRUE(host.disk.contains("/p/a.olvarent"));
    EXPECT_TRUE(host.saveDialogProposals.isEmpty());
}

// Edits made while the file is written are not in it: closing must ask again rather than drop them.
TEST_F(WorkspaceTest, ClosingWithSaveAsksAgainWhenEditsArriveDuringTheWrite)
{
    run(workspace.addImages({{imageBytes(8, 8, "PNG"), "image/png"}}, std::nullopt));
    first->setFilePath("/p/a.olvarent");
    host.holdWrites = true;
    host.saveChangesAnswers = {SaveAnswer::Save, SaveAnswer::Cancel};
    // The task is kept because run() would block on the held write before the edit could be made.
    auto closing = workspace.close(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.writesWaiting == 1; }, 5000));
    first->selectAll();
    first->nudgeSelected(10, 0);
    // Read now, since the project leaves the workspace in the final close.
    const double nudgedX = first->items().first().x;
    // Cleared before the signal so that the later save is not held as well.
    host.holdWrites = false;
    emit host.writesReleased();

    EXPECT_FALSE(run(std::move(closing))) << "the second question was cancelled";
    // The title changes from "Project 1" to "a" with the first save, not when the path is set.
    EXPECT_EQ(host.saveChangesQuestions, QStringList({"Project 1", "a"}));
    EXPECT_TRUE(workspace.docs().contains(first));
    EXPECT_TRUE(first->dirty());

    host.saveChangesAnswers = {SaveAnswer::Save};
    EXPECT_TRUE(run(workspace.close(first)));
    EXPECT_EQ(readProject(host.disk.value("/p/a.olvarent"), "a").items.first().x, nudgedX)
        << "the second save wrote the nudge";
}

} // namespace
