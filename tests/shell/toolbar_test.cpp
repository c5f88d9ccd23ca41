/*
 * Drives a visible Toolbar over a Workspace and a fake bridge, mostly by mouse clicks on buttons
 * found by their tooltips. A zoom click goes through the toolbar to the active project, and its
 * result is read back from the project's view and the percentage label. Opening and saving end at
 * the bridge, which holds the prepared answers and records what was written. These finish later,
 * so the tests wait with qWaitFor, which keeps the event loop running.
 */
#include "drawing/palette.h"
#include "support/fake_bridge.h"
#include "ui/shell/toolbar.h"
#include "workspace/workspace.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

class ToolbarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolbar.show();
        // The order by x and the clicks at a position need a window that is laid out and on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    }

    // The buttons from left to right.
    QList<QAbstractButton*> buttons() const
    {
        // findChildren follows the object tree, not the screen, hence the sort. x() is relative to
        // the parent, so the comparison holds for buttons that share one.
        QList<QAbstractButton*> all = toolbar.findChildren<QAbstractButton*>();
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return all;
    }
    // The whole tooltip must match, so a change of its wording also breaks the tests that click by
    // it. Gives nullptr when no button has it.
    QAbstractButton* button(const QString& toolTip) const
    {
        for (QAbstractButton* b : buttons())
            if (b->toolTip() == toolTip)
                return b;
        return nullptr;
    }
    void click(const QString& toolTip) const
    {
        QAbstractButton* b = button(toolTip);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(b, nullptr) << toolTip.toStdString();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // Needs an active project, so newDoc() has to come first.
    double zoom() const { return workspace.active()->view().zoom; }

    // The order of these three matters: each is made from the one before, and destruction in
    // reverse removes the toolbar before the workspace it uses.
    FakeBridge bridge;
    Workspace workspace{bridge};
    Toolbar toolbar{workspace};
};

// The rightmost pixel column with anything the button draws, over a transparent background.
int lastInkColumn(ToolButton* button)
{
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The empty render flags leave out the window background and child widgets, so only what the
    // button paints itself lands on the image.
    button->render(&image, {}, {}, QWidget::RenderFlags());
    // Alpha must exceed 100 of 255 to count, so the faint edges of smoothed letters do not move
    // the result. It stays -1 if nothing is drawn.
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).alpha() > 100)
                last = x;
    return last;
}

} // namespace

TEST_F(ToolbarTest, ButtonsInOrderWithTheirTooltipsAndSizes)
{
    // The theme button takes its tooltip from this call, so the text in the list below must match
    // the one given here.
    toolbar.setThemeButton([](const QColor&, qreal) { return QPixmap(16, 16); },
                           QStringLiteral("Theme: dark (click to change)"));
    QStringList toolTips;
    for (QAbstractButton* b : buttons()) {
        toolTips.append(b->toolTip());
        EXPECT_EQ(b->height(), 24) << b->toolTip().toStdString();
        EXPECT_GE(b->width(), 26) << b->toolTip().toStdString();
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(toolTips, (QStringList{
                            QStringLiteral("Open project or images (Ctrl+O)"),
                            QStringLiteral("Save (Ctrl+S) \u00b7 Save as (Ctrl+Shift+S)"),
                            QStringLiteral("Zoom out (Ctrl+-)"),
                            QStringLiteral("Zoom 100% (Ctrl+1)"),
                            QStringLiteral("Zoom in (Ctrl++)"),
                            QStringLiteral("Fit all (Ctrl+0)"),
                            QStringLiteral("Theme: dark (click to change)"),
                            QStringLiteral("About Olvarent (F1)"),
                        }));
    EXPECT_GE(toolbar.zoomButton()->width(), 48);
    EXPECT_EQ(buttons().first()->x(), 8);
    // QRect::right() is x + width - 1, hence the extra 1. A last button at x 100 and 26 wide has
    // right() 125; in a toolbar 134 wide the margin is 134 - 125 - 1 = 8.
    EXPECT_EQ(toolbar.width() - buttons().last()->geometry().right() - 1, 8);
}

TEST_F(ToolbarTest, ThemeAndAboutAreSignals)
{
    QSignalSpy theme(&toolbar, &Toolbar::themeClicked);
    QSignalSpy about(&toolbar, &Toolbar::aboutClicked);
    QTest::mouseClick(toolbar.themeButton(), Qt::LeftButton);
    click(QStringLiteral("About Olvarent (F1)"));
    EXPECT_EQ(theme.size(), 1);
    EXPECT_EQ(about.size(), 1);
}

TEST_F(ToolbarTest, ZoomButtonsActOnTheActiveProjectAndThePercentageFollows)
{
    // Without a project they do nothing.
    click(QStringLiteral("Zoom in (Ctrl++)"));
    click(QStringLiteral("Fit all (Ctrl+0)"));
    EXPECT_EQ(toolbar.zoomButton()->label(), QStringLiteral("100%"));

    workspace.newDoc();
    click(QStringLiteral("Zoom in (Ctrl++)"));
    // The expected values fit a factor of 1.25 a step: 1 becomes 1.25, then two steps out give 1
    // and 1 / 1.25 = 0.8.
    EXPECT_DOUBLE_EQ(zoom(), 1.25);
    EXPECT_EQ(toolbar.zoomButton()->label(), QStringLiteral("125%"));
    click(QStringLiteral("Zoom out (Ctrl+-)"));
    click(QStringLiteral("Zoom out (Ctrl+-)"));
    EXPECT_DOUBLE_EQ(zoom(), 0.8);
    click(QStringLiteral("Zoom 100% (Ctrl+1)"));
    EXPECT_DOUBLE_EQ(zoom(), 1);

    // The label rounds to whole percents, with halves going up: 0.125 is 12.5 and shows 13%, while
    // 0.124 is 12.4 and shows 12%.
    const std::pair<double, const char*> cases[] = {
        {0.125, "13%"}, {0.124, "12%"}, {2.5, "250%"}, {0.02, "2%"}};
    for (const auto& [value, text] : cases) {
        workspace.active()->setView(View{0, 0, value});
        EXPECT_EQ(toolbar.zoomButton()->label(), QString::fromLatin1(text)) << value;
    }

    // The percentage is the active project's.
    workspace.newDoc();
    EXPECT_EQ(toolbar.zoomButton()->label(), QStringLiteral("100%"));
    workspace.activate(workspace.docs().first());
    // The first project still has the zoom of the last case above, 0.02.
    EXPECT_EQ(toolbar.zoomButton()->label(), QStringLiteral("2%"));
}

TEST_F(ToolbarTest, ZoomDigitsTakeEqualWidths)
{
    // With a proportional font "111" is narrower than "888"; in equal cells the "%" stays put.
    ToolButton* zoomButton = toolbar.zoomButton();
    // Both labels end in "%" and have as many characters, so the rightmost ink is that of the "%"
    // and moves only if the digits differ in width.
    zoomButton->setLabel(QStringLiteral("111%"), 12);
    const int narrow = lastInkColumn(zoomButton);
    zoomButton->setLabel(QStringLiteral("888%"), 12);
    const int wide = lastInkColumn(zoomButton);
    // Without this, two buttons that drew nothing would both give -1 and count as equal.
    EXPECT_GT(narrow, 0);
    EXPECT_EQ(narrow, wide);
}

TEST_F(ToolbarTest, SaveWritesTheActiveProjectAndIsDisabledWhileBusy)
{
    Doc* doc = workspace.newDoc();
    // With a path already set, saving needs no dialog, which the empty list of proposals confirms
    // at the end.
    doc->setFilePath(QStringLiteral("/boards/a.olv"));
    // Holds the write back so that the busy state lasts long enough to be checked; writesReleased
    // lets it finish.
    bridge.holdWrites = true;
    QAbstractButton* save = toolbar.saveButton();
    EXPECT_TRUE(save->isEnabled());

    click(QStringLiteral("Save (Ctrl+S) \u00b7 Save as (Ctrl+Shift+S)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.writesWaiting == 1; }, 20000));
    EXPECT_TRUE(workspace.busy());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->cursor().shape(), Qt::ArrowCursor);
    // A click on the disabled button starts nothing.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(bridge.writesWaiting, 1);

    emit bridge.writesReleased();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.busy(); }, 2000));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(bridge.disk.contains(QStringLiteral("/boards/a.olv")));
    EXPECT_TRUE(bridge.saveDialogProposals.isEmpty());
}

TEST_F(ToolbarTest, OpenShowsTheOpenDialog)
{
    // One prepared answer with no files, as from a cancelled dialog. That it gets used up shows
    // that the dialog was asked for, and cancelling must not report an error.
    bridge.openAnswers = {QStringList()};
    click(QStringLiteral("Open project or images (Ctrl+O)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bridge.openAnswers.isEmpty(); }, 2000));
    EXPECT_TRUE(bridge.errors.isEmpty());
}
