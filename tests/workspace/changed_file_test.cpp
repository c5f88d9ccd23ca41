// Saving over a file that another program changed since the project read or wrote it.
#include "project/project_file.h"
#include "workspace_test_support.h"

#include <QTest>

namespace {

struct ChangedFileTest : WorkspaceTest
{
    const QString path = QStringLiteral("/p/plan.olvarent");
    const QString elsewhere = QStringLiteral("/p/elsewhere.olvarent");
    const QByteArray theirs = QByteArrayLiteral("another program's save");

    // "plan" opened from its file, then edited, while another program saves the same file.
    Doc* openEditedAndChangedElsewhere()
    {
        Doc doc(QStringLiteral("Stored"));
        doc.place({makeAsset({imageBytes(8, 8, "PNG"), "image/png"}, 8, 8)}, {0, 0}, {});
        host.changeOnDisk(path, encodeProject(doc));
        doc.dispose();
        run(workspace.openPaths({path}));
        Doc* plan = workspace.active();
        plan->selectAll();
        plan->nudgeSelected(10, 0);
        host.changeOnDisk(path, theirs);
        return plan;
    }
};

TEST_F(ChangedFileTest, EachAnswerToTheQuestion)
{
    const struct
    {
        const char* name;
        ReplaceAnswer answer;
        std::optional<QString> saveAs;
        bool saved;
        QString fileAfter;
    } cases[] = {
        {"Cancel", ReplaceAnswer::Cancel, std::nullopt, false, QStringLiteral("/p/plan.olvarent")},
        {"Replace", ReplaceAnswer::Replace, std::nullopt, true, QStringLiteral("/p/plan.olvarent")},
        {"Save As", ReplaceAnswer::SaveAs, QStringLiteral("/p/elsewhere.olvarent"), true,
         QStringLiteral("/p/elsewhere.olvarent")},
        {"Save As cancelled", ReplaceAnswer::SaveAs, std::nullopt, false,
         QStringLiteral("/p/plan.olvarent")},
    };
    for (const auto& c : cases) {
        host.disk.clear();
        host.stamps.clear();
        host.replaceQuestions.clear();
        host.saveDialogProposals.clear();
        Doc* plan = openEditedAndChangedElsewhere();
        const ItemList edited = plan->items();
        host.replaceAnswers = {c.answer};
        if (c.answer == ReplaceAnswer::SaveAs)
            host.saveAnswers = {c.saveAs};

        EXPECT_EQ(run(workspace.save()), c.saved) << c.name;
        EXPECT_EQ(host.replaceQuestions, QStringList({"plan"})) << c.name;
        EXPECT_FALSE(workspace.busy()) << c.name;
        EXPECT_EQ(plan->filePath(), c.fileAfter) << c.name;
        EXPECT_EQ(plan->dirty(), !c.saved) << c.name;
        EXPECT_TRUE(host.errors.isEmpty()) << c.name;
        if (c.answer == ReplaceAnswer::Replace) {
            EXPECT_EQ(readProject(host.disk.value(path), QString()).items, edited) << c.name;
        } else {
            EXPECT_EQ(host.disk.value(path), theirs) << c.name << ": the other program's save";
        }
        if (c.saveAs) {
            EXPECT_EQ(readProject(host.disk.value(*c.saveAs), QString()).items, edited) << c.name;
        }
        if (c.answer == ReplaceAnswer::SaveAs) {
            EXPECT_EQ(host.saveDialogProposals, QStringList({"plan.olvarent"})) << c.name;
        }
        if (!c.saved) {
            EXPECT_EQ(plan->title(), "plan") << c.name;
            EXPECT_TRUE(workspace.notice().startsWith("Opened")) << c.name << ": no notice";
        }
        plan->setDirty(false);
        run(workspace.close(plan));
    }
}

// The project keeps the version it wrote: its own saves never count as another program's, and the
// question comes again only after another change.
TEST_F(ChangedFileTest, OwnSavesAreNeverAskedAbout)
{
    Doc* plan = openEditedAndChangedElsewhere();
    host.replaceAnswers = {ReplaceAnswer::Replace};
    EXPECT_TRUE(run(workspace.save()));
    EXPECT_EQ(plan->fileStamp(), host.stamps.value(path));

    plan->nudgeSelected(1, 0);
    EXPECT_TRUE(run(workspace.save()));
    EXPECT_EQ(host.replaceQuestions.size(), 1);

    // Two saves under way at once: the one written second keeps to the version the other wrote.
    // Their snapshots are encoded side by side, so either may be written last; the project is
    // modified exactly when that one is not its present state.
    const ItemList before = plan->items();
    plan->nudgeSelected(1, 0);
    const ItemList firstSnapshot = plan->items();
    host.holdWrites = true;
    auto saving = workspace.save();
    plan->nudgeSelected(1, 0);
    auto savingAgain = workspace.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.writesWaiting == 2; }, 5000));
    host.holdWrites = false;
    emit host.writesReleased();
    EXPECT_TRUE(run(std::move(saving)));
    EXPECT_TRUE(run(std::move(savingAgain)));
    EXPECT_EQ(host.replaceQuestions.size(), 1);
    const ItemList stored = readProject(host.disk.value(path), QString()).items;
    EXPECT_TRUE(stored == firstSnapshot || stored == plan->items());
    EXPECT_NE(stored, before);
    EXPECT_EQ(plan->dirty(), stored != plan->items());
    EXPECT_EQ(plan->fileStamp(), host.stamps.value(path));

    host.changeOnDisk(path, theirs);
    plan->nudgeSelected(1, 0);
    host.replaceAnswers = {ReplaceAnswer::Cancel};
    EXPECT_FALSE(run(workspace.save()));
    EXPECT_EQ(host.replaceQuestions.size(), 2);
    EXPECT_TRUE(plan->dirty());
}

// Nothing to compare, nothing asked: a project never saved, a file that did not exist when it was
// looked at, a file gone since, and a save-as to another path, which the save dialog asked about.
TEST_F(ChangedFileTest, OnlyAKnownVersionIsKeptTo)
{
    first->setDirty(true);
    host.saveAnswers = {path};
    host.changeOnDisk(path, theirs);
    EXPECT_TRUE(run(workspace.save()));
    EXPECT_TRUE(first->fileStamp().has_value());

    first->setFileStamp(std::nullopt);
    host.changeOnDisk(path, theirs);
    EXPECT_TRUE(run(workspace.save()));

    host.stamps.remove(path);
    host.disk.remove(path);
    first->setDirty(true);
    EXPECT_TRUE(run(workspace.save()));

    host.changeOnDisk(path, theirs);
    host.changeOnDisk(elsewhere, theirs);
    host.saveAnswers = {elsewhere};
    EXPECT_TRUE(run(workspace.save(nullptr, true)));
    EXPECT_NE(host.disk.value(elsewhere), theirs);
    EXPECT_TRUE(host.replaceQuestions.isEmpty());
}

TEST_F(ChangedFileTest, ProjectClosedWhileItsFileIsWrittenIsNotAskedAbout)
{
    Doc* plan = openEditedAndChangedElsewhere();
    plan->setDirty(false);
    host.replaceAnswers = {ReplaceAnswer::Replace};
    host.holdWrites = true;
    auto saving = workspace.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.writesWaiting == 1; }, 5000));
    run(workspace.close(plan));
    host.holdWrites = false;
    emit host.writesReleased();
    EXPECT_FALSE(run(std::move(saving)));
    EXPECT_TRUE(host.replaceQuestions.isEmpty());
    EXPECT_EQ(host.disk.value(path), theirs);
}

} // namespace
