/*
 * Exercises the undo history of a project together with what hangs on it: the selection, the
 * modified flag and the asset handles. The fixture's tests edit three loaded items and compare
 * whole item lists, so an undo that is only nearly right fails. The last two tests use projects of
 * their own to follow the signals and the release of image data.
 */
#include "item_ids.h"
#include "model/doc.h"

#include <QSignalSpy>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Gives every item the asset id "a" without adding such an asset; a test that needs its size has
// to add it to the project first.
Item itemAt(const QString& id, double x, double y, double w = 10, double h = 10)
{
    return Item{id, QStringLiteral("a"), x, y, w, h};
}

// A loaded project of three items a, b, c (bottom to top), unmodified and with no history.
struct ThreeItems : testing::Test
{
    Doc doc{QStringLiteral("Board")};
    ThreeItems() { doc.setItems({itemAt("a", 0, 0), itemAt("b", 20, 0), itemAt("c", 40, 0)}); }
};

TEST_F(ThreeItems, SelectionEditsOnEmptySelectionChangeNothing)
{
    // The edits run in turn on one project, each with a name for the failure message. Unchanged
    // items are not enough: an edit without a selection must also leave no undo step and no
    // modified flag.
    const std::pair<const char*, std::function<void(Doc&)>> edits[] = {
        {"delete", [](Doc& d) { d.deleteSelected(); }},
        {"duplicate", [](Doc& d) { d.duplicateSelected(); }},
        {"nudge", [](Doc& d) { d.nudgeSelected(1, 1); }},
        {"front", [](Doc& d) { d.bringToFront(); }},
        {"back", [](Doc& d) { d.sendToBack(); }},
        {"reset size", [](Doc& d) { d.resetSize(); }},
    };
    const ItemList before = doc.items();
    for (const auto& [name, run] : edits) {
        run(doc);
        EXPECT_EQ(doc.items(), before) << name;
        EXPECT_EQ(doc.undoCount(), 0) << name;
        EXPECT_FALSE(doc.dirty()) << name;
    }
}

TEST_F(ThreeItems, RestackingKeepsRelativeOrderAndAlwaysRecordsAStep)
{
    // Selected as c, a, yet the two keep their stacking order: a, b, c becomes b, a, c at the
    // front and then a, c, b at the back.
    doc.select({"c", "a"});
    doc.bringToFront();
    EXPECT_EQ(idsOf(doc.items()), QStringList({"b", "a", "c"}));
    doc.sendToBack();
    EXPECT_EQ(idsOf(doc.items()), QStringList({"a", "c", "b"}));

    doc.select({"b"});
    doc.bringToFront(); // already on top: still one step
    doc.nudgeSelected(0, 0);
    // Two restacks, the one that moved nothing and the nudge by zero make four steps.
    EXPECT_EQ(doc.undoCount(), 4);
    EXPECT_TRUE(doc.dirty());
}

TEST_F(ThreeItems, HistoryKeepsAtMostTwoHundredSteps)
{
    doc.select({"a"});
    // One edit more than the history holds, so the oldest snapshot, with x at 0, is dropped.
    for (int i = 0; i < 201; ++i)
        doc.nudgeSelected(1, 0);
    EXPECT_EQ(doc.items()[0].x, 201);
    EXPECT_EQ(doc.undoCount(), HISTORY_LIMIT);
    // More calls than there are steps, so the surplus ones must do nothing.
    for (int i = 0; i < 250; ++i)
        doc.undo();
    // The state before the first step is gone: one nudge remains.
    EXPECT_EQ(doc.items()[0].x, 1);
    EXPECT_EQ(doc.redoCount(), HISTORY_LIMIT);
}

TEST_F(ThreeItems, UndoRedoMoveSnapshotsAndNewEditDropsRedo)
{
    doc.select({"b"});
    doc.nudgeSelected(5, 0);
    doc.nudgeSelected(5, 0);
    const ItemList afterTwo = doc.items();
    doc.undo();
    EXPECT_EQ(doc.items()[1].x, 25);
    doc.redo();
    EXPECT_EQ(doc.items(), afterTwo);
    doc.undo();
    // Edits from x 25, where the undo led. Were the undone state still kept, the redo below would
    // bring back x 30 and y 0 and lose this nudge.
    doc.nudgeSelected(0, 7);
    EXPECT_EQ(doc.redoCount(), 0);
    doc.redo(); // nothing to redo
    EXPECT_EQ(doc.items()[1].y, 7);
}

TEST_F(ThreeItems, SnapshotsStayAsTheyWereWhenTaken)
{
    const ItemList loaded = doc.items();
    doc.select({"a", "b", "c"});
    doc.nudgeSelected(3, 4);
    doc.deleteSelected();
    ASSERT_EQ(doc.undoCount(), 2);
    // Snapshot i is the list as it was before step i, with the oldest at 0. Snapshot 1 therefore
    // shows c after the nudge by 3, 4 but before the deletion: 40, 0 became 43, 4.
    EXPECT_EQ(doc.undoSnapshot(0), loaded);
    EXPECT_EQ(doc.undoSnapshot(1)[2], itemAt("c", 43, 4));
    // The copy taken at the start must not change with the project's later edits.
    EXPECT_EQ(loaded[0], itemAt("a", 0, 0));
}

TEST_F(ThreeItems, UndoAndRedoRetraceEveryEditExactly)
{
    // Gives the items' asset a size other than their 10 by 10, so that resetSize below has
    // something to change.
    doc.addAsset(Asset(QStringLiteral("a"), {}, {}, 30, 15));
    doc.select({"a", "c"});
    // states[i] is the list after i edits, with the loaded one at 0, so it must also equal undo
    // snapshot i.
    QList<ItemList> states{doc.items()};
    // Each entry makes exactly one step; selecting adds none. The large nudges rule out undo by
    // reverse arithmetic: 0.1 + 1e16 rounds to 1e16, and taking 1e16 away again leaves 0.
    const std::function<void()> edits[] = {
        [&] { doc.nudgeSelected(0.1, -0.2); },
        [&] { doc.nudgeSelected(1e16, 0); }, // the old x cannot be recomputed from the new one
        [&] { doc.nudgeSelected(-1e16, 0.3); },
        [&] { doc.resetSize(); },
        [&] { doc.bringToFront(); },
        [&] { doc.duplicateSelected(); },
        [&] { doc.sendToBack(); },
        [&] {
            doc.place({Asset(QStringLiteral("p"), {}, {}, 50, 50)}, {7, 9}, {});
        },
        [&] {
            doc.selectAll();
            doc.nudgeSelected(-3, 0);
        },
        [&] {
            doc.select({"b"});
            doc.deleteSelected();
        },
    };
    for (const auto& run : edits) {
        run();
        states.append(doc.items());
    }
    ASSERT_EQ(doc.undoCount(), qsizetype(std::size(edits)));
    for (qsizetype i = 0; i < doc.undoCount(); ++i)
        EXPECT_EQ(doc.undoSnapshot(i), states[i]) << "step " << i;
    // The last state is the current one, so the first undo has to arrive at the one before it,
    // hence size - 2.
    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        doc.undo();
        EXPECT_EQ(doc.items(), states[i]) << "undo to " << i;
    }
    EXPECT_EQ(doc.redoCount(), qsizetype(std::size(edits)));
    for (qsizetype i = 1; i < states.size(); ++i) {
        doc.redo();
        EXPECT_EQ(doc.items(), states[i]) << "redo to " << i;
    }
    EXPECT_EQ(doc.undoCount(), qsizetype(std::size(edits)));
    EXPECT_EQ(doc.redoCount(), 0);
}

TEST_F(ThreeItems, UndoingDeleteBringsItemsBackUnselected)
{
    doc.select({"b"});
    doc.deleteSelected();
    EXPECT_EQ(idsOf(doc.items()), QStringList({"a", "c"}));
    EXPECT_TRUE(doc.selection().isEmpty());
    // Undo brings back items, not the selection: deleting emptied it, and b returns unselected.
    doc.undo();
    EXPECT_EQ(idsOf(doc.items()), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(doc.selection().isEmpty());
}

TEST_F(ThreeItems, RestorePrunesSelectionToItemsThatRemain)
{
    doc.select({"a", "c"});
    // The whole list is replaced. c has moved from 40 to 0 but stays selected, as only its id
    // counts, while a leaves the selection along with its item.
    doc.restore({itemAt("c", 0, 0)});
    EXPECT_EQ(doc.selection(), Selection({"c"}));
    EXPECT_TRUE(doc.dirty());
    doc.restore({});
    EXPECT_TRUE(doc.selection().isEmpty());
}

// Ids are compared by their text, whether or not they share characters with the selection's, and
// an id given twice is still one id.
TEST_F(ThreeItems, SelectionFollowsIdsByTextWhetherSharedOrNot)
{
    // Builds a string with a buffer of its own, so a comparison of data pointers instead of text
    // would not match it.
    const auto copied = [](const char* id) {
        const QString text = QString::fromLatin1(id);
        return QString(text.constData(), text.size());
    };
    doc.selectAll();
    struct Case
    {
        const char* name;
        ItemList list;
        Selection kept;
    };
    const Case cases[] = {
        {"ids of their own", {itemAt(copied("a"), 0, 0), itemAt(copied("c"), 0, 0)}, {"a", "c"}},
        {"one id twice, another gone",
         {itemAt("a", 0, 0), itemAt("a", 5, 0), itemAt("c", 0, 0)},
         {"a", "c"}},
        {"all there again",
         {itemAt("c", 0, 0), itemAt(copied("b"), 0, 0), itemAt("a", 0, 0)},
         {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        doc.selectAll();
        // Names b even when the list left by the round before has no b. The third round expects b
        // to be kept, so selecting must not drop ids that have no item yet.
        doc.select({"a", "b", "c"});
        doc.restore(c.list);
        EXPECT_EQ(doc.selection(), c.kept) << c.name;
    }
    doc.restore({itemAt("a", 0, 0), itemAt(copied("b"), 1, 0), itemAt("x", 2, 0)});
    doc.select({"a", "b"});
    // b moves from 1 to 2, while x is not selected and keeps the 2 it was restored with.
    doc.nudgeSelected(1, 0);
    EXPECT_EQ(doc.items()[1].x, 2);
    EXPECT_EQ(doc.items()[2].x, 2);
    EXPECT_EQ(idsOf(doc.selectedItems()), QStringList({"a", "b"}));
}

TEST_F(ThreeItems, DuplicateOffsetsByTwentyFourScreenPixels)
{
    // The offset in board units is 24 divided by the zoom: 12 at zoom 2 and 48 at zoom 0.5.
    for (const auto& [zoom, offset] : {std::pair{2.0, 12.0}, {0.5, 48.0}}) {
        doc.setView({0, 0, zoom});
        doc.select({"c", "a"});
        doc.duplicateSelected();
        const ItemList items = doc.items();
        ASSERT_EQ(items.size(), 5);
        // Copies go on top in the order of their originals, share the asset and are selected.
        EXPECT_EQ(items[3].x, 0 + offset);
        EXPECT_EQ(items[3].y, 0 + offset);
        EXPECT_EQ(items[4].x, 40 + offset);
        EXPECT_EQ(items[4].assetId, "a");
        EXPECT_NE(items[3].id, "a");
        EXPECT_EQ(doc.selection(), Selection({items[3].id, items[4].id}));
        // Returns to three items for the next zoom. The selected copies are gone, so the selection
        // ends up empty.
        doc.undo();
        EXPECT_EQ(doc.items().size(), 3);
        EXPECT_TRUE(doc.selection().isEmpty());
    }
}

TEST_F(ThreeItems, ResetSizeKeepsCentreAndSkipsMissingAssets)
{
    Doc sized(QStringLiteral("Sized"));
    sized.addAsset(Asset(QStringLiteral("big"), {}, {}, 400, 300));
    sized.setItems({Item{"i", "big", 0, 0, 200, 100}, Item{"j", "missing", 5, 5, 20, 20}});
    sized.selectAll();
    sized.resetSize();
    // The centre stays at 100, 50: growing from 200 by 100 to 400 by 300 moves the corner to 100 -
    // 200 and 50 - 150.
    EXPECT_EQ(sized.items()[0], (Item{"i", "big", -100, -100, 400, 300}));
    EXPECT_EQ(sized.items()[1], (Item{"j", "missing", 5, 5, 20, 20}));
    // Both items were selected, and the reset is still a single step.
    EXPECT_EQ(sized.undoCount(), 1);
}

TEST(DocLifetime, ModifiedFlagBlanknessAndSignals)
{
    Doc doc(QStringLiteral("Project 1"));
    QSignalSpy dirty(&doc, &Doc::dirtyChanged);
    QSignalSpy items(&doc, &Doc::itemsChanged);
    QSignalSpy view(&doc, &Doc::viewChanged);
    EXPECT_TRUE(doc.isBlank());

    doc.select({});
    doc.setView({5, 5, 2});
    doc.zoomAt(2, {0, 0});
    EXPECT_FALSE(doc.dirty()) << "selecting, panning and zooming never modify";
    // One signal each from setView and zoomAt; select sends none.
    EXPECT_EQ(view.count(), 2);

    doc.place({Asset(QStringLiteral("img"), {}, {}, 100, 50)}, {0, 0}, {});
    EXPECT_FALSE(doc.isBlank());
    EXPECT_EQ(items.count(), 1);
    doc.undo();
    EXPECT_TRUE(doc.items().isEmpty());
    EXPECT_FALSE(doc.isBlank()) << "undoing the placement leaves it modified";
    // Only the placement changed the flag. The undo left it set and so sent no second signal.
    EXPECT_EQ(dirty.count(), 1);

    doc.setDirty(false);
    // The project is empty and unmodified again, but having a file path is enough for it not to be
    // blank.
    doc.setFilePath(QStringLiteral("/tmp/x.olvarent"));
    EXPECT_FALSE(doc.isBlank());
}

TEST(DocLifetime, DisposeReleasesHandlesAndHistoryButKeepsItems)
{
    Doc doc(QStringLiteral("P"));
    // The store is shared by the whole process, so the counts are compared with the number at the
    // start and not with zero.
    const qsizetype live = BlobStore::instance().liveCount();
    QSignalSpy released(&BlobStore::instance(), &BlobStore::released);
    const Asset a = makeAsset({QByteArray("png"), "image/png"}, 10, 10);
    const Asset b = makeAsset({QByteArray("jpg"), "image/jpeg"}, 10, 10);
    doc.place({a, b}, {0, 0}, {});
    EXPECT_EQ(BlobStore::instance().liveCount(), live + 2);
    ASSERT_TRUE(BlobStore::instance().find(a.url()).has_value());
    EXPECT_EQ(BlobStore::instance().find(a.url())->bytes, "png");

    // a and b are still in scope, so dispose has to release the handles itself and cannot rely on
    // the last copy going away.
    doc.dispose();
    EXPECT_EQ(BlobStore::instance().liveCount(), live);
    EXPECT_EQ(released.count(), 2);
    EXPECT_FALSE(BlobStore::instance().find(a.url()).has_value());
    EXPECT_TRUE(doc.assets().isEmpty());
    EXPECT_EQ(doc.undoCount(), 0);
    EXPECT_EQ(doc.items().size(), 2);
}

} // namespace
