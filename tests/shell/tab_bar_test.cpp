/*
 * Drives a visible tab bar with simulated mouse, key and wheel events, then checks the workspace,
 * the tab widgets and the drawn pixels. Input reaches a tab or button, the workspace changes and
 * the strip follows, so tests compare docs() and activeId() with tabs() and renaming(). Tab i
 * shows project i; closing a project shifts the later indices, so tests keep pointers across a
 * close. Closing and focus may lag behind the input, which is why those checks wait. The palette
 * and the mouse pointer outlive a single test, so tests set the state they need.
 */
#include "drawing/palette.h"
#include "support/fake_bridge.h"
#include "ui/shell/tab_bar.h"
#include "ui/shell/tab_strip.h"
#include "ui/shell/toolbar.h"
#include "workspace/workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <gtest/gtest.h>

namespace {

// A double-click as the platform reports it: press, release, double-click press, release.
void doubleClick(QWidget* widget, QPoint at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// A window with the tab bar, a surface that never takes the focus (as the board) and one other
// text field that can take the focus away.
class TabBarTest : public ::testing::Test
{
protected:
    // The bar is built while the workspace is still empty, so the first tab can only come from the
    // bar following newDoc(). The window must be active before a test starts, because a rename
    // field gets the keyboard focus only in an active window.
    void SetUp() override
    {
        Palette::instance().setScheme(Scheme::Dark);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new TabBar(workspace, &window);
        layout->addWidget(bar);
        surface = new QWidget(&window);
        surface->setFixedHeight(40);
        layout->addWidget(surface);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(elsewhere);
        workspace.newDoc();
        window.resize(900, 80);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    TabStrip& strip() const { return *bar->strip(); }
    Tab* tab(int i) const { return strip().tabs().at(i); }
    Doc* doc(int i) const { return workspace.docs().at(i); }
    // A point 30 px in from the left edge at half height, which lies on the title and clear of the
    // close button at the right.
    QPoint titlePoint(int i) const { return QPoint(30, tab(i)->height() / 2); }

    // Returns once the field has the focus; a rename that ends on focus loss could not be tested
    // before that. A failed ASSERT leaves this helper only, and the calling test carries on.
    void startRenameByDoubleClick(int i)
    {
        doubleClick(tab(i), titlePoint(i));
        ASSERT_NE(tab(i)->renameField(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab(i)->renameField()->hasFocus(); }, 2000));
    }

    // The window is declared after the workspace and so destroyed first, taking the bar, its
    // child, with it while the workspace still exists.
    FakeBridge bridge;
    Workspace workspace{bridge};
    QWidget window;
    TabBar* bar = nullptr;
    QWidget* surface = nullptr;
    QLineEdit* elsewhere = nullptr;
};

// Whether the whole of the widget shows in the strip.
bool inView(const TabStrip& strip, const QWidget* tab)
{
    // The tab's position is translated into viewport coordinates first, since its own x does not
    // tell how far the strip is scrolled. One pixel outside is enough to make the answer false.
    return strip.viewport()->rect().contains(
        QRect(tab->mapTo(strip.viewport(), QPoint(0, 0)), tab->size()));
}

QColor pixel(QWidget* widget, QPoint point)
{
    // grab() paints the widget afresh, so the colour is the current one and not what was last on
    // screen. The point is counted in image pixels, which equal widget pixels at a device pixel
    // ratio of 1.
    return widget->grab().toImage().pixelColor(point);
}

QColor entry(PaletteRole role)
{
    return Palette::instance().color(role);
}

} // namespace

TEST_F(TabBarTest, TabsFollowTheProjectsWithClampedWidthsAndTooltips)
{
    ASSERT_EQ(strip().tabs().size(), 1);
    EXPECT_EQ(tab(0)->toolTip(), QStringLiteral("Project 1 (not saved yet)"));
    EXPECT_EQ(bar->height(), 32);

    struct Case
    {
        QString title;
        int min;
        int max;
    };
    // The width follows the title between 110 and 220 px. The outer rows pin the two limits
    // exactly, and the middle row has to land strictly between them, which a fixed width would
    // fail.
    const Case cases[] = {
        {QStringLiteral("A"), 110, 110},
        {QStringLiteral("A title of middling length"), 111, 219},
        {QString(200, QLatin1Char('W')), 220, 220},
    };
    for (const Case& c : cases) {
        doc(0)->setTitle(c.title);
        EXPECT_GE(tab(0)->width(), c.min) << c.title.toStdString();
        EXPECT_LE(tab(0)->width(), c.max) << c.title.toStdString();
        EXPECT_EQ(tab(0)->toolTip(), c.title + QStringLiteral(" (not saved yet)"));
    }
    doc(0)->setFilePath(QStringLiteral("/boards/trip.olv"));
    EXPECT_EQ(tab(0)->toolTip(), QStringLiteral("/boards/trip.olv"));
    EXPECT_EQ(tab(0)->closeButton()->toolTip(), QStringLiteral("Close (Ctrl+W)"));
    EXPECT_EQ(strip().newButton()->toolTip(), QStringLiteral("New project (Ctrl+T)"));

    workspace.newDoc();
    ASSERT_EQ(strip().tabs().size(), 2);
    EXPECT_EQ(strip().tabs().at(1)->doc(), doc(1));
    EXPECT_LT(tab(0)->x(), tab(1)->x());
    // The new-project button sits right after the last tab with no gap; right() is the last pixel
    // inside the tab, hence the added 1.
    EXPECT_EQ(strip().newButton()->x(), tab(1)->geometry().right() + 1);
}

TEST_F(TabBarTest, PressesOnTabsActivateAndClose)
{
    workspace.newDoc();
    workspace.newDoc();
    ASSERT_EQ(workspace.activeId(), doc(2)->id());

    // A right press must not activate the tab. The left press below is checked before its release,
    // which shows that activation happens on the press.
    QTest::mousePress(tab(1), Qt::RightButton, {}, titlePoint(1));
    EXPECT_EQ(workspace.activeId(), doc(2)->id());
    QTest::mousePress(tab(0), Qt::LeftButton, {}, titlePoint(0));
    EXPECT_EQ(workspace.activeId(), doc(0)->id());
    QTest::mouseRelease(tab(0), Qt::LeftButton, {}, titlePoint(0));

    // A middle press closes an unmodified inactive project and leaves the active one active.
    Doc* first = doc(0);
    Doc* last = doc(2);
    QTest::mousePress(tab(1), Qt::MiddleButton, {}, titlePoint(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.docs().size() == 2; }, 2000));
    EXPECT_EQ(workspace.docs(), (QList<Doc*>{first, last}));
    EXPECT_EQ(workspace.activeId(), first->id());
    // The strip gets its own wait, as the tab may go later than the project.
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip().tabs().size() == 2; }, 2000));
}

TEST_F(TabBarTest, CloseButtonClosesItsOwnProjectOnPrimaryClickOnly)
{
    workspace.newDoc();
    // Once closed, this pointer serves only for comparison and must not be followed.
    Doc* first = doc(0);
    Doc* second = doc(1);
    QAbstractButton* close = tab(0)->closeButton();
    const QPoint centre = close->rect().center();

    // Neither the press nor a middle click reaches the tab.
    QTest::mouseClick(close, Qt::MiddleButton, {}, centre);
    // The first tab is inactive here, so a press that leaked through the button would show up as a
    // changed active project. The close itself waits for the release.
    QTest::mousePress(close, Qt::LeftButton, {}, centre);
    EXPECT_EQ(workspace.docs().size(), 2);
    EXPECT_EQ(workspace.activeId(), second->id());

    QTest::mouseRelease(close, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.docs().size() == 1; }, 2000));
    EXPECT_EQ(workspace.docs().first(), second);
    EXPECT_EQ(workspace.activeId(), second->id());
    EXPECT_FALSE(workspace.docs().contains(first));
}

TEST_F(TabBarTest, DoubleClicksMakeProjectsOrStartRenaming)
{
    // On the empty strip: one new project.
    const QPoint empty(strip().newButton()->geometry().right() + 40, 10);
    doubleClick(strip().widget(), empty);
    EXPECT_EQ(workspace.docs().size(), 2);

    // On the new-project button: one project per click.
    doubleClick(strip().newButton(), QPoint(16, 10));
    EXPECT_EQ(workspace.docs().size(), 4);
    EXPECT_EQ(workspace.activeId(), doc(3)->id());

    // On a tab: that tab activates and shows the rename field, focused, with all text selected.
    QSignalSpy renamingChanges(bar, &TabBar::renamingChanged);
    startRenameByDoubleClick(1);
    EXPECT_EQ(workspace.docs().size(), 4);
    EXPECT_EQ(workspace.activeId(), doc(1)->id());
    EXPECT_EQ(bar->renaming(), doc(1)->id());
    EXPECT_EQ(renamingChanges.size(), 1);
    QLineEdit* field = tab(1)->renameField();
    EXPECT_EQ(field->text(), QStringLiteral("Project 2"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Project 2"));
}

TEST_F(TabBarTest, RenameEndsAsTheKeyOrFocusSays)
{
    enum class End { Enter, Escape, FocusLoss, ShiftEnter, CtrlEscape, AltEnter };
    struct Case
    {
        const char* typed;
        End end;
        const char* title;
        bool dirty;
        bool stillRenaming;
    };
    // The rows cover three rules. The typed text is trimmed, and a blank result keeps the old
    // title. The project becomes modified only if the title really changes: "Project 1 " trims to
    // the title it had and leaves the flag clear. Enter and Escape with Shift, Ctrl or Alt held do
    // not end the rename, so the title is still the old one at that point.
    const Case cases[] = {
        {"Holiday", End::Enter, "Holiday", true, false},
        {"  Holiday  ", End::Enter, "Holiday", true, false},
        {"Holiday", End::Escape, "Project 1", false, false},
        {"Holiday", End::FocusLoss, "Holiday", true, false},
        {"   ", End::Enter, "Project 1", false, false},
        {"", End::FocusLoss, "Project 1", false, false},
        {"Project 1 ", End::Enter, "Project 1", false, false},
        {"Holiday", End::ShiftEnter, "Project 1", false, true},
        {"Holiday", End::CtrlEscape, "Project 1", false, true},
        {"Holiday", End::AltEnter, "Project 1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " / case " + std::to_string(int(c.end)));
        // Earlier rows leave a new title and a set flag behind, so both are put back before each
        // round.
        doc(0)->setTitle(QStringLiteral("Project 1"));
        doc(0)->setDirty(false);
        startRenameByDoubleClick(0);
        QLineEdit* field = tab(0)->renameField();
        // Typing replaces the selected title.
        if (*c.typed)
            QTest::keyClicks(field, QString::fromUtf8(c.typed));
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        switch (c.end) {
        case End::Enter:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case End::Escape:
            QTest::keyClick(field, Qt::Key_Escape);
            break;
        case End::FocusLoss:
            // Moving the focus ends the rename within this call, so the checks after the switch
            // need no wait.
            elsewhere->setFocus();
            break;
        case End::ShiftEnter:
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            break;
        case End::CtrlEscape:
            QTest::keyClick(field, Qt::Key_Escape, Qt::ControlModifier);
            break;
        case End::AltEnter:
            QTest::keyClick(field, Qt::Key_Enter, Qt::AltModifier);
            break;
        }
        EXPECT_EQ(doc(0)->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(doc(0)->dirty(), c.dirty);
        EXPECT_EQ(bar->renaming().isEmpty(), !c.stillRenaming);
        EXPECT_EQ(tab(0)->renameField() != nullptr, c.stillRenaming);
        if (c.stillRenaming) {
            // The focus leaving afterwards still ends the rename, keeping the text.
            elsewhere->setFocus();
            EXPECT_TRUE(bar->renaming().isEmpty());
            EXPECT_EQ(doc(0)->title(), QStringLiteral("Holiday"));
        }
        // Once over, a late call for the same project changes nothing.
        bar->finishRename(doc(0), QStringLiteral("Late"), true);
        EXPECT_NE(doc(0)->title(), QStringLiteral("Late"));
        // The next round waits for its field to get the focus, which needs an active window.
        window.activateWindow();
    }
}

TEST_F(TabBarTest, PressesInsideTheRenameFieldGoNoFurther)
{
    // The new project is the active one, so renaming the first also shows that a rename can run on
    // an inactive tab without activating it.
    workspace.newDoc();
    // Renaming the inactive first project, as the keyboard may start it.
    bar->startRename(doc(0));
    QLineEdit* field = tab(0)->renameField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));

    // A leaked event would leave a trace: a left press would activate the first project, a middle
    // press would close it, and a double-click could open a new field. The checks on activeId(),
    // docs() and the field pointer cover these in turn.
    doubleClick(field, QPoint(5, 5));
    QTest::mouseClick(field, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(workspace.activeId(), doc(1)->id());
    EXPECT_EQ(workspace.docs().size(), 2);
    EXPECT_EQ(bar->renaming(), doc(0)->id());
    EXPECT_EQ(tab(0)->renameField(), field);
}

TEST_F(TabBarTest, ClosingTheProjectBeingRenamedEndsTheRename)
{
    workspace.newDoc();
    bar->startRename(doc(0));
    ASSERT_EQ(bar->renaming(), doc(0)->id());
    // The press on the close button may end the rename before the project goes; either way, no id
    // of a closed project may stay in renaming().
    QTest::mouseClick(tab(0)->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.docs().size() == 1; }, 2000));
    EXPECT_TRUE(bar->renaming().isEmpty());
}

TEST_F(TabBarTest, WheelScrollsTheStripWithinItsRange)
{
    // With the first project this makes 13 tabs of at least 110 px, 1430 px in all, in a window
    // 900 px wide. That leaves more than the 300 px of travel the steps below need.
    for (int i = 0; i < 12; ++i)
        workspace.newDoc();
    QApplication::processEvents();
    QScrollBar* offset = strip().horizontalScrollBar();
    ASSERT_GT(offset->maximum(), 300);
    EXPECT_FALSE(offset->isVisible());
    EXPECT_FALSE(strip().verticalScrollBar()->isVisible());

    // Delivered as the platform delivers it (spontaneous, straight through notify), the event
    // travels up from the tab as a real one does.
    const auto turn = [&](QPoint angle) {
        const QPointF at(20, 10);
        // The pixel delta is left empty, so the strip has to scroll by the angle amount.
        QWheelEvent event(at, tab(0)->mapToGlobal(at), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(tab(0), &event);
    };
    // Each turn subtracts its amount from the offset: 0 + 120 = 120, 120 - 40 = 80, 80 + 30 = 110,
    // and 110 + 50 = 160, where the horizontal 30 is ignored. The huge turns stop at the ends of
    // the range.
    offset->setValue(0);
    turn(QPoint(0, -120)); // towards the user: right
    EXPECT_EQ(offset->value(), 120);
    turn(QPoint(0, 40));
    EXPECT_EQ(offset->value(), 80);
    turn(QPoint(-30, 0)); // only a horizontal amount
    EXPECT_EQ(offset->value(), 110);
    turn(QPoint(30, -50)); // the vertical amount wins
    EXPECT_EQ(offset->value(), 160);
    turn(QPoint(0, 100000));
    EXPECT_EQ(offset->value(), 0);
    turn(QPoint(0, -100000));
    EXPECT_EQ(offset->value(), offset->maximum());
}

TEST_F(TabBarTest, ColoursShowActiveAndModifiedTabs)
{
    workspace.newDoc();
    workspace.newDoc();
    workspace.newDoc();
    // Setting the flag on an inactive project keeps the modified look apart from the active look.
    doc(2)->setDirty(true);
    // Moves the pointer off the strip, since a hovered tab is drawn in another colour.
    QTest::mouseMove(elsewhere, elsewhere->rect().center());
    QApplication::processEvents();
    // The second tab is inactive and plain, the third modified, the fourth active; the first may be
    // under the pointer, which the platform places.
    const QImage image = bar->grab().toImage();
    const auto at = [&](Tab* t, QPoint p) { return image.pixelColor(t->mapTo(bar, p)); };
    const auto centreOfClose = [&](Tab* t) { return t->closeButton()->geometry().center(); };

    // The accent line runs along the top of the active tab only. A modified tab keeps its plain
    // top and shows the accent in the middle of its close button instead.
    EXPECT_EQ(at(tab(3), QPoint(60, 1)), entry(PaletteRole::Accent));
    EXPECT_EQ(at(tab(3), QPoint(60, 10)), entry(PaletteRole::TabActive));
    EXPECT_EQ(at(tab(1), QPoint(60, 1)), entry(PaletteRole::Tab));
    // The last pixel column of a tab is its dividing line.
    EXPECT_EQ(at(tab(1), QPoint(tab(1)->width() - 1, 10)), entry(PaletteRole::Line));
    EXPECT_EQ(at(tab(2), centreOfClose(tab(2))), entry(PaletteRole::Accent));
    EXPECT_EQ(at(tab(2), QPoint(60, 1)), entry(PaletteRole::Tab));
    // A plain inactive tab's close button is there but invisible.
    EXPECT_EQ(at(tab(1), centreOfClose(tab(1))), entry(PaletteRole::Tab));
    // The bar is 32 px high, so row 31 is its bottom border; row 5 at the same x shows plain
    // background.
    EXPECT_EQ(image.pixelColor(bar->width() - 2, 31), entry(PaletteRole::Line));
    EXPECT_EQ(image.pixelColor(bar->width() - 2, 5), entry(PaletteRole::Tabbar));
    const QPoint emptyStrip =
        strip().newButton()->mapTo(bar, QPoint(strip().newButton()->width() + 20, 10));
    // Further right the pixel would belong to the toolbar and say nothing about the strip.
    ASSERT_LT(emptyStrip.x(), bar->toolbar()->x());
    EXPECT_EQ(image.pixelColor(emptyStrip), entry(PaletteRole::Tabbar));

    // Every view follows the palette.
    Palette::instance().setScheme(Scheme::Light);
    // A fresh grab is needed because image still holds the dark colours.
    EXPECT_EQ(pixel(bar, tab(1)->mapTo(bar, QPoint(60, 10))),
              Palette::color(PaletteRole::Tab, Scheme::Light));
    Palette::instance().setScheme(Scheme::Dark);
}

TEST_F(TabBarTest, TitlesThatFitInTheWidestTabAreNeverCut)
{
    // Room for the title in a tab of the greatest width.
    const qreal room = 220 - 16 - 6 - 18 - 6;
    QStringList titles;
    for (int i = 1; i <= 18; ++i)
        titles.append(QStringLiteral("Project %1").arg(i));
    titles << QStringLiteral("Holiday photos") << QStringLiteral("Mood board, autumn")
           << QString(40, QLatin1Char('W'));
    // Titles around the widest that fits, one character at a time.
    const QString longTitle = QStringLiteral("The quick brown fox jumps over the lazy dog");
    // The lengths run from 20 to 43 characters, so the step from fitting to cut falls between two
    // neighbouring titles, wherever the font puts it.
    for (qsizetype n = 20; n <= longTitle.size(); ++n)
        titles << longTitle.left(n);
    // Makes 18 tabs, at least 1980 px in all, far more than the window holds. Crowding must not
    // squeeze a tab below what its title needs.
    for (int i = 1; i < 18; ++i)
        workspace.newDoc();
    const QFontMetricsF metrics(tab(0)->font());
    for (const QString& title : std::as_const(titles)) {
        doc(0)->setTitle(title);
        // The comparison works both ways: a title that fits is shown whole, and one that does not
        // is shortened, but only after the tab has grown to the full 220 px.
        const bool fits = metrics.horizontalAdvance(title) <= room;
        if (fits)
            EXPECT_EQ(tab(0)->shownTitle(), title) << "width " << tab(0)->width();
        else
            EXPECT_EQ(tab(0)->width(), 220) << title.toStdString();
        EXPECT_EQ(tab(0)->shownTitle() == title, fits) << title.toStdString();
    }
    // Retitling the first tab over and over must not have cut the others.
    for (int i = 1; i < 18; ++i)
        EXPECT_EQ(tab(i)->shownTitle(), doc(i)->title());
}

TEST_F(TabBarTest, APressAnywhereOutsideTheRenameFieldKeepsTheText)
{
    workspace.newDoc();
    workspace.activate(doc(0));
    struct Case
    {
        const char* where;
        // Functions rather than values, so the widget and the point are looked up at the moment of
        // the click, when the rename field is already open and the layout may have moved.
        std::function<QWidget*()> target;
        std::function<QPoint()> at;
    };
    const auto centreOf = [](const std::function<QWidget*()>& widget) {
        // The closure holds its own copy of the function and so does not depend on how long the
        // argument lives.
        return [widget] { return widget()->rect().center(); };
    };
    const std::function<QWidget*()> other = [&] { return tab(1); };
    const std::function<QWidget*()> emptyStrip = [&] { return strip().widget(); };
    const std::function<QWidget*()> zoom = [&] { return bar->toolbar()->zoomButton(); };
    const std::function<QWidget*()> border = [&] { return bar; };
    const std::function<QWidget*()> ownTab = [&] { return tab(0); };
    const std::function<QWidget*()> board = [&] { return surface; };
    // Several of these targets take no focus when clicked, so the field would keep it; the rename
    // has to end because of the press itself. The point (4, 16) lies in the narrow strip of the
    // tab left of the field.
    const Case cases[] = {
        {"a surface that takes no focus", board, centreOf(board)},
        {"the empty strip", emptyStrip,
         [&] { return QPoint(strip().newButton()->geometry().right() + 60, 10); }},
        {"a toolbar button", zoom, centreOf(zoom)},
        {"the tab bar's border", border, [&] { return QPoint(bar->width() / 2, 31); }},
        {"another tab", other, centreOf(other)},
        {"its own tab beside the field", ownTab, [&] { return QPoint(4, 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        doc(0)->setTitle(QStringLiteral("Project 1"));
        bar->startRename(doc(0));
        ASSERT_NE(tab(0)->renameField(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab(0)->renameField()->hasFocus(); }, 2000));
        // Typing replaces the selected title, so the expected result is exactly "abc".
        QTest::keyClicks(tab(0)->renameField(), QStringLiteral("abc"));
        QTest::mouseClick(c.target(), Qt::LeftButton, {}, c.at());
        EXPECT_TRUE(bar->renaming().isEmpty());
        EXPECT_EQ(tab(0)->renameField(), nullptr);
        EXPECT_EQ(doc(0)->title(), QStringLiteral("abc"));
        // The row that clicks another tab activates the second project, so the first is made
        // active again for the next round.
        workspace.activate(doc(0));
    }
}

TEST_F(TabBarTest, TheSecondClickOfADoubleClickGoesWhereTheFirstWent)
{
    // The platform sends the second click to whatever is under the pointer by then.
    const auto doubleClickAt = [&](QWidget* first, QPoint at) {
        // The place is fixed in global coordinates before the first click, because the widget may
        // move or vanish afterwards. The pending events are handled between the clicks so that the
        // layout settles, and childAt() then finds whatever has arrived at that place.
        const QPoint global = first->mapToGlobal(at);
        QTest::mousePress(first, Qt::LeftButton, {}, at);
        QTest::mouseRelease(first, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        QWidget* second = window.childAt(window.mapFromGlobal(global));
        ASSERT_NE(second, nullptr);
        QTest::mouseDClick(second, Qt::LeftButton, {}, second->mapFromGlobal(global));
        QTest::mouseRelease(second, Qt::LeftButton, {}, second->mapFromGlobal(global));
    };

    // On the new-project button: the first click's project slides under the pointer.
    doubleClickAt(strip().newButton(), QPoint(16, 16));
    // Two clicks make two projects, 1 + 2 = 3, although the second one may land on the tab that
    // has replaced the button.
    ASSERT_EQ(workspace.docs().size(), 3);
    EXPECT_TRUE(bar->renaming().isEmpty());
    EXPECT_EQ(workspace.activeId(), doc(2)->id());

    // On a close button: the next tab slides under the pointer and is not renamed.
    doc(2)->setTitle(QStringLiteral("A much longer title than the others"));
    Doc* last = doc(2);
    QAbstractButton* close = tab(1)->closeButton();
    doubleClickAt(close, close->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.docs().size() == 2; }, 2000));
    EXPECT_TRUE(bar->renaming().isEmpty());
    EXPECT_EQ(last->title(), QStringLiteral("A much longer title than the others"));
}

TEST_F(TabBarTest, TheActiveTabIsAlwaysInView)
{
    for (int i = 0; i < 13; ++i) {
        workspace.newDoc();
        // Checked straight after newDoc() with no event handling in between, so the strip has to
        // lay out and scroll within the call.
        EXPECT_TRUE(inView(strip(), strip().tabs().last())) << "new project " << i;
    }
    QScrollBar* offset = strip().horizontalScrollBar();
    ASSERT_GT(offset->maximum(), 300);
    const auto activeTab = [&] {
        return *std::find_if(strip().tabs().cbegin(), strip().tabs().cend(),
                             [](const Tab* t) { return t->isActive(); });
    };
    // Each case starts with the strip scrolled to one end and the tab to activate out of view.
    struct Case
    {
        const char* what;
        bool fromTheLeft;
        std::function<void()> act;
    };
    // The rows build on one another. The last project is active at first, so going forward wraps
    // to the first, and going back from there wraps to the last. The flag picks the far end of the
    // strip in each case, and the final row closes the project that the row before it activated.
    const Case cases[] = {
        {"next, wrapping to the first", false, [&] { workspace.cycle(1); }},
        {"previous, wrapping to the last", true, [&] { workspace.cycle(-1); }},
        {"a new project", true, [&] { workspace.newDoc(); }},
        {"a middle one", false, [&] { workspace.activate(doc(6)); }},
        {"the last one", true, [&] { workspace.activate(workspace.docs().last()); }},
        {"closing the active one", true, [&] { workspace.close(workspace.active()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int start = c.fromTheLeft ? 0 : offset->maximum();
        offset->setValue(start);
        const QString before = workspace.activeId();
        c.act();
        // Closing may finish only after events have been handled, so the wait covers that row as
        // well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.activeId() != before; }, 2000));
        EXPECT_TRUE(inView(strip(), activeTab()));
        // Had the offset stayed put, the tab would have been visible from the start and the row
        // would prove nothing.
        EXPECT_NE(offset->value(), start) << "the tab was out of view";
    }
    // The accent bar shows.
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(activeTab()->mapTo(bar, QPoint(60, 1))), entry(PaletteRole::Accent));
}

TEST_F(TabBarTest, ATabThatSlidesUnderTheStillPointerShowsItsHoverLook)
{
    // A press that an earlier test left unreleased would still count as held.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        if (QGuiApplication::mouseButtons() & button)
            QTest::mouseRelease(surface, button);
    }
    for (int i = 0; i < 13; ++i)
        workspace.newDoc();
    QApplication::processEvents();
    enum class Move { CloseButton, MiddleClick, Wheel };
    for (Move move : {Move::CloseButton, Move::MiddleClick, Move::Wheel}) {
        SCOPED_TRACE(int(move));
        // Keeps tabs 1 and 2 inactive, as an active tab has its own colour. The offset is reset
        // afterwards because activating a project can scroll the strip.
        workspace.activate(doc(0));
        strip().horizontalScrollBar()->setValue(0);
        // Two tabs of different widths, so the second's close button is not where the first's was.
        doc(2)->setTitle(QStringLiteral("A title much longer than the first"));
        QApplication::processEvents();
        Tab* leaving = tab(1);
        Tab* arriving = tab(2);
        const QPoint at = move == Move::CloseButton ? leaving->closeButton()->geometry().center()
                                                    : QPoint(20, 16);
        QCursor::setPos(leaving->mapToGlobal(at));
        // underMouse() turns true only once the platform has reported the pointer's arrival, hence
        // the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return leaving->underMouse(); }, 2000));
        ASSERT_FALSE(arriving->underMouse());
        // Clicks come through the window as the platform sends them, and the closed tab is gone
        // before the button comes up.
        const auto click = [&](Qt::MouseButton button) {
            // Worked out before the press, since the tab may be destroyed by the time of the
            // release and could no longer translate the point.
            const QPoint inWindow = leaving->mapTo(&window, at);
            QTest::mousePress(window.windowHandle(), button, {}, inWindow);
            QApplication::processEvents();
            QTest::mouseRelease(window.windowHandle(), button, {}, inWindow);
        };
        switch (move) {
        case Move::CloseButton:
            click(Qt::LeftButton);
            break;
        case Move::MiddleClick:
            click(Qt::MiddleButton);
            break;
        case Move::Wheel:
            // Tabs touch, so scrolling by the width of the leaving tab puts the left edge of the
            // arriving one exactly where the other's was, under the unmoved pointer.
            strip().horizontalScrollBar()->setValue(leaving->width());
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return arriving->underMouse(); }, 2000));
        EXPECT_EQ(pixel(arriving, QPoint(10, 10)), entry(PaletteRole::TabHover));
        // The two closing moves remove a project, and this brings the count back to 14; the wheel
        // move removes none.
        if (move != Move::Wheel)
            workspace.newDoc();
    }
}
