/*
 * Reads the tab bar, toolbar and status bar through Qt's accessibility interfaces and checks
 * roles, names, descriptions, states and parents. Two paths are tested: what an interface answers
 * when asked, and which events the views send when the workspace changes. Events arrive through
 * one handler that appends them to a list shared by the tests, so a test that looks for an event
 * clears the list just before the change that should cause it.
 */
#include "drawing/palette.h"
#include "model/doc.h"
#include "support/fake_bridge.h"
#include "ui/board/reader_events.h"
#include "ui/shell/shell_accessibility.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/tab_bar.h"
#include "ui/shell/tab_strip.h"
#include "ui/shell/toolbar.h"
#include "workspace/workspace.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An accessibility event as a test sees it: what changed, and the object's name at that moment.
struct Heard
{
    QAccessible::Event type;
    QString name;
};

// The handler is a plain function and cannot carry a fixture, so what it hears goes to this static
// list, which outlives a single test and has to be cleared.
QList<Heard>& heard()
{
    static QList<Heard> events;
    return events;
}

void hear(QAccessibleEvent* event)
{
    QAccessibleInterface* iface = event->accessibleInterface();
    // The name is read at once, because the object may be renamed or gone by the time a test
    // looks. An event without an interface is kept with an empty name.
    heard().append({event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

QAccessibleInterface* accessible(QObject* object)
{
    // Qt keeps one interface per object and owns it: callers must not delete it, and asking again
    // for a living object gives the same pointer.
    return QAccessible::queryAccessibleInterface(object);
}

// The shell's tab bar and status bar in one window, read as assistive technology reads them: the
// test's handler takes every update the views send.
class ShellAccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This has to come before the first query for a widget, since Qt keeps the interface it
        // first made for an object and would not replace it later.
        installShellAccessibility();
        heard().clear();
        listenAsReader(hear);
        Palette::instance().setScheme(Scheme::Dark);
        auto* layout = new QVBoxLayout(&window);
        bar = new TabBar(workspace, &window);
        status = new StatusBar(workspace, &window);
        layout->addWidget(bar);
        layout->addWidget(status);
        // The project is added after the bars exist, so they have to pick it up from the
        // workspace's change. It is the "Project 1" the tests refer to.
        workspace.newDoc();
        window.resize(1000, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The handler is taken off before the fixture's members are destroyed, so the end of the
    // widgets is not recorded.
    void TearDown() override { listenAsReader(nullptr); }

    bool heardOf(QAccessible::Event type, const QString& name) const
    {
        // Type and name must match in the same event. Order and repetition are not looked at, so
        // an old event left in the list would also count.
        return std::any_of(heard().cbegin(), heard().cend(), [&](const Heard& event) {
            return event.type == type && event.name == name;
        });
    }

    // The toolbar's buttons from left to right.
    QList<QAbstractButton*> toolButtons() const
    {
        QList<QAbstractButton*> all = bar->toolbar()->findChildren<QAbstractButton*>();
        // findChildren() follows the object tree, not the screen, hence the sorting. x() is
        // relative to the parent and is set by the layout, so this relies on the buttons being
        // siblings in a window already shown.
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return all;
    }

    FakeBridge bridge;
    // Declared before the window, so that the window and the two bars it owns are destroyed while
    // the workspace still exists.
    Workspace workspace{bridge};
    QWidget window;
    TabBar* bar = nullptr;
    StatusBar* status = nullptr;
};

TEST_F(ShellAccessibilityTest, ToolbarButtonsAreNamedByTheirActionAndDescribedByTheirTooltip)
{
    // The tooltip comes before the name in this call: the second argument is expected back as the
    // description, the third as the name.
    bar->toolbar()->setThemeButton([](const QColor&, qreal) { return QPixmap(16, 16); },
                                   u"Theme: Dark (click to change)"_s, u"Theme: Dark"_s);
    const struct
    {
        QString name;
        QString description;
    } expected[] = {
        {u"Open project or images"_s, u"Open project or images (Ctrl+O)"_s},
        {u"Save"_s, u"Save (Ctrl+S) \u00b7 Save as (Ctrl+Shift+S)"_s},
        {u"Zoom out"_s, u"Zoom out (Ctrl+-)"_s},
        {u"Zoom 100%"_s, u"Zoom 100% (Ctrl+1)"_s},
        {u"Zoom in"_s, u"Zoom in (Ctrl++)"_s},
        {u"Fit all"_s, u"Fit all (Ctrl+0)"_s},
        {u"Theme: Dark"_s, u"Theme: Dark (click to change)"_s},
        {u"About Olvarent"_s, u"About Olvarent (F1)"_s},
    };
    const QList<QAbstractButton*> buttons = toolButtons();
    // Stops the test on a different count, as the loop would otherwise read past the end of the
    // expected rows.
    ASSERT_EQ(buttons.size(), std::size(expected));
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QAccessibleInterface* iface = accessible(buttons[i]);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button) << i;
        EXPECT_EQ(iface->text(QAccessible::Name), expected[i].name) << i;
        EXPECT_EQ(iface->text(QAccessible::Description), expected[i].description) << i;
        EXPECT_FALSE(iface->state().disabled) << i;
    }
}

TEST_F(ShellAccessibilityTest, ZoomButtonIsNamedByTheZoomItShows)
{
    QAbstractButton* zoom = bar->toolbar()->zoomButton();
    workspace.active()->setZoom(1.5, workspace.viewport());
    EXPECT_EQ(accessible(zoom)->text(QAccessible::Name), u"Zoom 150%"_s);
}

TEST_F(ShellAccessibilityTest, SaveReadsDisabledWhileBusy)
{
    Doc* doc = workspace.active();
    doc->setFilePath(u"/boards/a.olv"_s);
    // Holding the write keeps the save pending for as long as the test needs; otherwise it could
    // finish before the disabled state is read.
    bridge.holdWrites = true;
    QAccessibleInterface* save = accessible(bar->toolbar()->saveButton());
    EXPECT_FALSE(save->state().disabled);
    workspace.save(doc);
    // Waits until the write has reached the bridge, so the workspace is certainly in the middle of
    // saving when the button is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.writesWaiting == 1; }, 20000));
    EXPECT_TRUE(save->state().disabled);
    emit bridge.writesReleased();
    // Releasing the write does not end the save at once; the event loop has to run until the
    // workspace is no longer busy. The interface fetched at the start is used throughout, so its
    // state must be read live.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.busy(); }, 2000));
    EXPECT_FALSE(save->state().disabled);
}

TEST_F(ShellAccessibilityTest, TabStripIsAPageTabListOfTabsThenTheNewProjectButton)
{
    workspace.newDoc();
    // Selected and modified are put on different tabs, so that one cannot be mistaken for the
    // other.
    workspace.activate(workspace.docs().at(0));
    workspace.docs().at(1)->setDirty(true);
    QAccessibleInterface* list = accessible(bar->strip()->widget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);

    const struct
    {
        QAccessible::Role role;
        QString name;
        bool selected;
        bool modified;
        QString closeName;
    } expected[] = {
        {QAccessible::PageTab, u"Project 1"_s, true, false, u"Close Project 1"_s},
        {QAccessible::PageTab, u"Project 2"_s, false, true, u"Close Project 2"_s},
        {QAccessible::Button, u"New project"_s, false, false, {}},
    };
    ASSERT_EQ(list->childCount(), int(std::size(expected)));
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        const auto& want = expected[i];
        EXPECT_EQ(child->role(), want.role) << i;
        EXPECT_EQ(child->text(QAccessible::Name), want.name) << i;
        EXPECT_EQ(child->state().selected, want.selected) << i;
        EXPECT_EQ(child->text(QAccessible::Description).contains(u"modified"_s), want.modified)
            << i;
        // The index and parent must lead back to where the child came from, and the comparison is
        // by pointer: asking twice has to give the same interface.
        EXPECT_EQ(list->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), list) << i;
        // The last child is the button for a new project, which has no entry in tabs(); index 2
        // would be out of range there.
        if (want.role != QAccessible::PageTab)
            continue;
        EXPECT_TRUE(child->state().selectable) << i;
        QAccessibleInterface* close = accessible(bar->strip()->tabs().at(i)->closeButton());
        EXPECT_EQ(close->role(), QAccessible::Button) << i;
        EXPECT_EQ(close->text(QAccessible::Name), want.closeName) << i;
        // The close button belongs to its tab and not to the list, which is why two tabs and one
        // button make three children.
        EXPECT_EQ(close->parent(), child) << i;
    }
}

TEST_F(ShellAccessibilityTest, TabChangesAreTold)
{
    Doc* second = workspace.newDoc();
    heard().clear();

    workspace.activate(workspace.docs().at(0));
    // Switching changes two tabs: one gains the selection and the other loses it, so both report a
    // state change, while the selection event names the new one.
    EXPECT_TRUE(heardOf(QAccessible::StateChanged, u"Project 1"_s));
    EXPECT_TRUE(heardOf(QAccessible::StateChanged, u"Project 2"_s));
    EXPECT_TRUE(heardOf(QAccessible::Selection, u"Project 1"_s));
    EXPECT_TRUE(accessible(bar->strip()->tabs().at(0))->state().selected);
    EXPECT_FALSE(accessible(bar->strip()->tabs().at(1))->state().selected);

    second->setDirty(true);
    // The modified mark is part of the description, so the name stays as it is and this is the
    // event to expect.
    EXPECT_TRUE(heardOf(QAccessible::DescriptionChanged, u"Project 2"_s));

    second->setTitle(u"Moodboard"_s);
    EXPECT_TRUE(heardOf(QAccessible::NameChanged, u"Moodboard"_s));
    EXPECT_EQ(accessible(bar->strip()->tabs().at(1)->closeButton())->text(QAccessible::Name),
              u"Close Moodboard"_s);

    workspace.newDoc();
    // The name is read while the event is being handled, so the new tab must already have its
    // title when it is announced.
    EXPECT_TRUE(heardOf(QAccessible::ObjectCreated, u"Project 3"_s));
}

TEST_F(ShellAccessibilityTest, RenameFieldIsAnEditableTextNamedProjectName)
{
    Tab* tab = bar->strip()->tabs().at(0);
    bar->startRename(workspace.active());
    ASSERT_NE(tab->renameField(), nullptr);
    QAccessibleInterface* field = accessible(tab->renameField());
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), u"Project name"_s);
    // The name says what the field is for, while the value is the text being edited, at first the
    // current title.
    EXPECT_EQ(field->text(QAccessible::Value), u"Project 1"_s);
}

TEST_F(ShellAccessibilityTest, StatusBarCellsAreStaticTextsNamedByWhatTheyShow)
{
    QAccessibleInterface* iface = accessible(status);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::StatusBar);
    const QList<StatusCell> cells = status->cells();
    ASSERT_FALSE(cells.isEmpty());
    ASSERT_EQ(iface->childCount(), cells.size());
    const QList<QRect> rects = status->cellRects();
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* cell = iface->child(i);
        EXPECT_EQ(cell->role(), QAccessible::StaticText) << i;
        EXPECT_EQ(cell->text(QAccessible::Name), cells[i].text) << i;
        EXPECT_EQ(cell->parent(), iface) << i;
        EXPECT_EQ(iface->indexOfChild(cell), i);
        // Accessibility rectangles are in screen coordinates, while cellRects() is relative to the
        // bar, so only the corner is mapped and the size is kept. childAt() takes screen
        // coordinates too.
        EXPECT_EQ(cell->rect(), QRect(status->mapToGlobal(rects[i].topLeft()), rects[i].size()));
        EXPECT_EQ(iface->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    }
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), u"Unsaved project"_s);
}

TEST_F(ShellAccessibilityTest, StatusBarWithoutAProjectHasNoCells)
{
    // A second workspace on the same bridge, left without a project. It is declared before its bar
    // so that it outlives it.
    Workspace empty{bridge};
    StatusBar emptyBar(empty);
    QAccessibleInterface* iface = accessible(&emptyBar);
    EXPECT_EQ(iface->childCount(), 0);
    EXPECT_EQ(iface->child(0), nullptr);

    empty.newDoc();
    // The interface was fetched while the bar was empty and has to follow the bar's cells without
    // being asked for anew.
    ASSERT_GT(iface->childCount(), 0);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), u"Unsaved project"_s);
    EXPECT_TRUE(iface->child(0)->isValid());
}

TEST_F(ShellAccessibilityTest, NoticeIsAnnouncedWhenItAppears)
{
    // Only the call matters here, not its result: the first cell has been asked for once before
    // its text changes.
    accessible(status)->child(0);
    heard().clear();
    workspace.flash(u"Clipboard has no image"_s);
    EXPECT_TRUE(heardOf(QAccessible::Alert, u"Clipboard has no image"_s));
    EXPECT_TRUE(heardOf(QAccessible::ObjectShow, u"Clipboard has no image"_s));
    EXPECT_TRUE(heardOf(QAccessible::NameChanged, u"Clipboard has no image"_s));
    // The notice takes the place of the first cell, which read "Unsaved project" until then.
    EXPECT_EQ(accessible(status)->child(0)->text(QAccessible::Name), u"Clipboard has no image"_s);

    // While it stays, other changes of the bar do not announce it again.
    heard().clear();
    workspace.setPointer(QPointF(12, 34));
    EXPECT_FALSE(heardOf(QAccessible::Alert, u"Clipboard has no image"_s));
    const QList<StatusCell> cells = status->cells();
    const auto pointer = std::find_if(cells.cbegin(), cells.cend(), [](const StatusCell& cell) {
        return cell.kind == StatusCell::Kind::Pointer;
    });
    // The cell is found by its kind, not by a fixed index, and must exist before it is
    // dereferenced. Its own name change is expected below, which shows that events still arrive
    // and that the missing alert is not mere silence.
    ASSERT_NE(pointer, cells.cend());
    EXPECT_TRUE(pointer->text.contains(u"12"_s));
    EXPECT_TRUE(heardOf(QAccessible::NameChanged, pointer->text));
}

} // namespace
