/*
 * Checks the status bar at two levels: the functions that turn numbers and selections into text,
 * called directly, and the bar itself, driven through the project and the workspace. The widget
 * tests hand the bar no text; they change the model, then read cells() for content and cellRects()
 * for layout. A resize comes before cellRects(), since the layout depends on the width of the bar.
 * A size cell slips in third while one item is selected, which moves the later cells up by one
 * index.
 */
#include "drawing/palette.h"
#include "model/doc.h"
#include "support/fake_bridge.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/status_texts.h"
#include "workspace/workspace.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = StatusCell::Kind;

TEST(StatusTexts, RoundsHalvesUpwardAndNeverWritesMinusZero)
{
    // The expected values match floor(value + 0.5): -2.5 becomes floor(-2.0), which is -2, and
    // -2.6 becomes floor(-2.1), which is -3. Rounding halves away from zero would give -3 for
    // both. The seven-digit case shows that neither grouping marks nor an exponent appear.
    const struct
    {
        double value;
        QString text;
    } cases[] = {
        {2.5, u"3"_s},     {-2.5, u"-2"_s}, {-0.4, u"0"_s},
        {-0.5, u"0"_s},    {-0.0, u"0"_s},  {-2.6, u"-3"_s},
        {199.5, u"200"_s}, {0.49, u"0"_s},  {1234567.2, u"1234567"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundedText(c.value), c.text) << c.value;
}

TEST(StatusTexts, PointerTextShowsRoundedWorldPointOrNothing)
{
    EXPECT_EQ(pointerText(QPointF(-0.4, 2.5)), u"X: 0    Y: 3"_s);
    EXPECT_EQ(pointerText(QPointF(120.2, -45.3)), u"X: 120    Y: -45"_s);
    EXPECT_EQ(pointerText(std::nullopt), QString());
}

TEST(StatusTexts, SelectionInfoNamesOneSelectedItemAndItsNaturalSize)
{
    EXPECT_EQ(selectionInfo(nullptr), QString());

    Doc doc(u"Project 1"_s);
    const Asset asset = makeAsset({QByteArray("x"), u"image/png"_s}, 641, 399);
    doc.addAsset(asset);
    // Item b refers to an asset that the project does not have, so there is no original size to
    // name and its text ends after the item's own size. Its -0.2 by 10.5 gives 0 by 11 under the
    // same rounding.
    doc.setItems({Item{u"a"_s, asset.id(), 0, 0, 320.5, 199.5},
                  Item{u"b"_s, u"missing"_s, 0, 0, -0.2, 10.5}});

    EXPECT_EQ(selectionInfo(&doc), QString());
    doc.select({u"a"_s});
    EXPECT_EQ(selectionInfo(&doc), u"321 \u00D7 200  (original 641 \u00D7 399)"_s);
    doc.select({u"b"_s});
    EXPECT_EQ(selectionInfo(&doc), u"0 \u00D7 11"_s);
    doc.select({u"a"_s, u"b"_s});
    EXPECT_EQ(selectionInfo(&doc), QString());
}

TEST(StatusTexts, SpacesAsDrawn)
{
    // Runs of ordinary spaces shrink to one, while no-break spaces survive as gaps. In the last
    // row a space, a no-break space and a space stay three wide, so the shrinking has to come
    // before no-break spaces turn into ordinary ones; the other way round would leave one.
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {u"X: 120    Y: -45"_s, u"X: 120 Y: -45"_s},
        {u"images: 12\u00A0\u00A0\u00A0selected: 1"_s, u"images: 12   selected: 1"_s},
        {u"321 \u00D7 200  (original 641 \u00D7 399)"_s,
         u"321 \u00D7 200 (original 641 \u00D7 399)"_s},
        {u"a \u00A0 b"_s, u"a   b"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayedText(c.text), c.shown) << c.text.toStdString();
}

struct StatusBarTest : ::testing::Test
{
    // Members are built from top to bottom and destroyed in reverse: the workspace needs the
    // bridge, and the bar goes away before the workspace it was given.
    FakeBridge bridge;
    Workspace workspace{bridge};
    Doc* doc = workspace.newDoc();
    StatusBar bar{workspace};

    QStringList texts() const
    {
        QStringList shown;
        for (const StatusCell& cell : bar.cells())
            shown.append(cell.text);
        return shown;
    }
};

TEST_F(StatusBarTest, ANewProjectShowsUnsavedAndSaved)
{
    EXPECT_EQ(texts(), (QStringList{u"Unsaved project"_s, u"images: 0   selected: 0"_s, QString(),
                                    u"Zoom: 100%"_s, u"Saved"_s}));
    EXPECT_EQ(bar.height(), STATUS_BAR_HEIGHT);
}

TEST_F(StatusBarTest, CellsFollowTheProjectAndTheWorkspace)
{
    const Asset asset = makeAsset({QByteArray("x"), u"image/png"_s}, 641, 399);
    doc->addAsset(asset);
    doc->setItems(
        {Item{u"a"_s, asset.id(), 0, 0, 320.5, 199.5}, Item{u"b"_s, asset.id(), 0, 0, 5, 5}});
    doc->select({u"a"_s});
    doc->setDirty(true);
    doc->setFilePath(u"/home/u/board.olv"_s);
    workspace.setPointer(QPointF(-0.4, 2.5));
    EXPECT_EQ(texts(), (QStringList{u"/home/u/board.olv"_s, u"images: 2   selected: 1"_s,
                                    u"321 \u00D7 200 (original 641 \u00D7 399)"_s, u"X: 0 Y: 3"_s,
                                    u"Zoom: 100%"_s, u"Modified"_s}));

    // Two selected: no selection size cell, the pointer follows the counts.
    doc->select({u"a"_s, u"b"_s});
    workspace.flash(u"Clipboard has no image"_s);
    const QList<StatusCell> cells = bar.cells();
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[0].text, u"Clipboard has no image"_s);
    EXPECT_EQ(cells[2].kind, Kind::Pointer);
}

TEST_F(StatusBarTest, ZoomCellAtTheLimits)
{
    const Viewport viewport{800, 600};
    doc->setZoom(MAX_ZOOM, viewport);
    // With nothing selected the size cell is absent, which puts the zoom at index 3.
    EXPECT_EQ(bar.cells().at(3).text, u"Zoom: 3200%"_s);
    doc->setZoom(MIN_ZOOM, viewport);
    EXPECT_EQ(bar.cells().at(3).text, u"Zoom: 2%"_s);
}

TEST_F(StatusBarTest, PointerCellKeepsItsWidthOffTheBoardAndMessageTakesTheRest)
{
    bar.resize(900, STATUS_BAR_HEIGHT);
    const QList<QRect> off = bar.cellRects();
    ASSERT_EQ(off.size(), 5);
    EXPECT_GE(off[2].width(), STATUS_POINTER_MIN_WIDTH);
    workspace.setPointer(QPointF(12, -3));
    EXPECT_EQ(bar.cellRects()[2].width(), off[2].width());
    EXPECT_EQ(off.back().right(), 899);
    EXPECT_EQ(off[0].left(), 0);
    EXPECT_GT(off[0].width(), 0);

    // Too narrow for everything: the message gives up its width first.
    bar.resize(100, STATUS_BAR_HEIGHT);
    const QList<QRect> narrow = bar.cellRects();
    EXPECT_EQ(narrow[0].width(), 0);
    int total = 0;
    for (const QRect& r : narrow)
        total += r.width();
    EXPECT_EQ(total, 100);
}

TEST_F(StatusBarTest, NarrowWindowsCutTheLongCellsAndKeepZoomAndSavedWhole)
{
    const Asset asset = makeAsset({QByteArray("x"), u"image/png"_s}, 12000, 8000);
    doc->addAsset(asset);
    doc->setItems({Item{u"a"_s, asset.id(), 0, 0, 12000, 8000}});
    doc->select({u"a"_s});
    doc->setDirty(true);
    doc->setZoom(MAX_ZOOM, Viewport{800, 600});
    workspace.setPointer(QPointF(-123456, -654321));
    // A bar this wide leaves room for the full texts; its widths are what the narrow layouts are
    // measured against.
    bar.resize(2000, STATUS_BAR_HEIGHT);
    const QList<QRect> wide = bar.cellRects();
    ASSERT_EQ(wide.size(), 6);

    // Down to the smallest window, 480 px wide.
    for (const int width : {600, 480}) {
        bar.resize(width, STATUS_BAR_HEIGHT);
        const QList<QRect> rects = bar.cellRects();
        ASSERT_EQ(rects.size(), 6);
        EXPECT_EQ(rects[0].width(), 0) << width;
        // The first rectangle is empty, so its right() is one less than its left(), and the rule
        // that neighbours touch holds for it too.
        for (qsizetype i = 1; i < rects.size(); ++i)
            EXPECT_EQ(rects[i].left(), rects[i - 1].right() + 1) << width << " " << i;
        EXPECT_EQ(rects.back().right(), width - 1) << width;
        // The zoom and the saved state keep their whole width.
        EXPECT_EQ(rects[4].width(), wide[4].width()) << width;
        EXPECT_EQ(rects[5].width(), wide[5].width()) << width;
        // The others share what is left alike: none is cut to nothing.
        for (const qsizetype i : {1, 2, 3}) {
            EXPECT_LT(rects[i].width(), wide[i].width()) << width << " " << i;
            // One pixel of difference is allowed because the shared width need not divide by
            // three.
            EXPECT_LE(std::abs(rects[i].width() - rects[1].width()), 1) << width << " " << i;
            EXPECT_GT(rects[i].width(), 60) << width << " " << i;
        }
    }
}

// Counts the paints of a widget.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget, so counting does not stop the paint.
        return false;
    }
};

TEST_F(StatusBarTest, RepaintsOnEveryChangeItShows)
{
    PaintCounter counter;
    bar.installEventFilter(&counter);
    bar.resize(600, STATUS_BAR_HEIGHT);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The order counts: item a must exist before it is selected, and the new project comes after
    // the changes to doc because it takes over the bar.
    const std::function<void()> changes[] = {
        [&] { workspace.setPointer(QPointF(1, 2)); },
        [&] { workspace.flash(u"Saved board.olv"_s); },
        [&] {
            doc->setItems({Item{u"a"_s, u"x"_s, 0, 0, 1, 1}});
        },
        [&] { doc->select({u"a"_s}); },
        [&] { doc->setDirty(true); },
        [&] { doc->setFilePath(u"/tmp/a.olv"_s); },
        [&] {
            doc->setZoom(2, Viewport{800, 600});
        },
        [&] { workspace.newDoc(); },
        [&] {
            Palette::instance().setScheme(
                Palette::instance().scheme() == Scheme::Dark ? Scheme::Light : Scheme::Dark);
        },
    };
    for (const auto& change : changes) {
        // Read before the change, so that a paint made during the call counts as well.
        const int before = counter.paints;
        change();
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > before; }, 2000));
    }
    // The palette is shared by the whole process, so the flipped scheme is put back for later
    // tests.
    Palette::instance().setScheme(Palette::instance().scheme() == Scheme::Dark ? Scheme::Light
                                                                               : Scheme::Dark);
    // The project now in the background no longer drives the bar.
    EXPECT_EQ(bar.cells().at(1).text, u"images: 0   selected: 0"_s);
}

} // namespace
