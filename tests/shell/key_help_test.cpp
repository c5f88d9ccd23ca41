/*
 * Checks the keyboard help at two levels: its groups and lines against the command table, then the
 * panel itself inside a complete AppRoot. The table test needs no window and compares plain lists.
 * The others share a fixture that shows one selected image, so that a key or click which slips
 * through the help to the board shows up as a changed item or selection.
 */
#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "drawing/palette.h"
#include "ui/shell/app_root.h"
#include "ui/shell/key_help.h"
#include "ui/shell/theme.h"
#include "workspace/commands.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every command of the table that has keys is listed once with all of them, and nothing else is:
// a command added to the table shows in the help without more ado.
TEST(KeyHelp, ListsEveryCommandThatHasKeysWithAllItsKeys)
{
    QList<std::pair<QString, QStringList>> listed;
    QStringList titles;
    for (const KeyHelpGroup& group : KeyHelp::groups()) {
        titles.append(group.title);
        EXPECT_FALSE(group.lines.isEmpty()) << group.title.toStdString();
        for (const KeyHelpLine& line : group.lines)
            listed.append({line.label, line.keys});
    }
    QList<std::pair<QString, QStringList>> expected;
    for (const CommandRow& row : commandTable()) {
        if (row.keys.isEmpty() || row.command == Command::Reserved)
            continue;
        // The order of a command's keys counts, because the string lists are compared element by
        // element; the order of the commands does not, since rows are looked up with contains().
        QStringList keys;
        for (const QKeyCombination key : row.keys)
            keys.append(shortcutText(key));
        expected.append({row.label, keys});
    }
    // The sizes are compared first because the loop below looks in one direction only: it finds
    // missing rows, while a surplus row in the help shows only as a larger count.
    ASSERT_EQ(listed.size(), expected.size());
    for (const auto& row : expected)
        EXPECT_TRUE(listed.contains(row)) << row.first.toStdString();
    EXPECT_EQ(titles, QStringList({"Projects", "Editing", "Images", "View", "Window"}));

    const auto keysOf = [&](const QString& label) {
        for (const auto& [l, keys] : listed)
            if (l == label)
                return keys;
        return QStringList();
    };
    // The expected rows above were built with shortcutText() too, so a wrong key text could stand
    // on both sides unnoticed. These literals pin the text itself.
    EXPECT_EQ(keysOf(u"Delete"_s), QStringList({"Del", "Backspace"}));
    EXPECT_EQ(keysOf(u"Turn counter-clockwise"_s), QStringList({"Shift+R"}));
    EXPECT_EQ(keysOf(u"Keyboard shortcuts"_s), QStringList({"?"}));
    EXPECT_TRUE(keysOf(u"Turn 180\u00b0"_s).isEmpty()) << "no key, not listed";
}

// The program's content with a project of one selected image.
struct KeyHelpShell : testing::Test
{
    // Members are destroyed in reverse order: the window goes first and takes the root with it,
    // while the workspace, theme and image cache that the root was given still exist. The
    // directory outlives the settings file opened in it.
    QTemporaryDir dir;
    FakeBridge host;
    Theme theme{host,
                std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat)};
    Workspace workspace{host};
    Doc* doc = workspace.newDoc();
    ImageCache images{16 * 1024 * 1024};
    QWidget window;
    AppRoot& root = *new AppRoot(workspace, host, theme, images, 2026, &window);

    KeyHelpShell()
    {
        doc->setItems({Item{u"a"_s, u"x"_s, 0, 0, 10, 10}});
        doc->select({u"a"_s});
        // The window has no layout, so the root needs its own size. This also lets a test resize
        // the root alone.
        window.resize(1000, 700);
        root.resize(1000, 700);
        window.show();
    }
    ~KeyHelpShell() override
    {
        // The palette is one instance for the whole process, so a scheme left on Light would leak
        // into later tests. Deferred deletions are carried out here, in the destructor's body,
        // while the members still exist.
        Palette::instance().setScheme(Scheme::Dark);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The focus is looked up again for each press, as it can move when the help opens or
        // closes. With no focused widget the key goes to the window.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, static_cast<Qt::Key>(key), modifiers);
    }
};

TEST_F(KeyHelpShell, QuestionMarkOpensItOverTheBoardInTheThemesColours)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Shift is held here, as on layouts where the question mark needs it; the other tests press it
    // without Shift, and both must work.
    key(Qt::Key_Question, Qt::ShiftModifier);
    ASSERT_TRUE(root.keyHelpOpen());
    KeyHelp* help = root.keyHelp();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->geometry(), root.board().geometry());
    const QRectF panel = help->panelRect();
    EXPECT_TRUE(QRectF(help->rect()).contains(panel));

    for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
        // The help stays open while the scheme changes, so the second round shows that an open
        // panel takes on the new colours.
        Palette::instance().setScheme(scheme);
        const QImage image = help->grab().toImage();
        // Inside the panel's padding: its fill; outside it: the board under the veil.
        const QPoint inside = panel.topLeft().toPoint() + QPoint(8, panel.height() / 2);
        EXPECT_EQ(image.pixelColor(inside), Palette::color(PaletteRole::Menu, scheme));
        EXPECT_NE(image.pixelColor(4, 4), Palette::color(PaletteRole::Menu, scheme));
    }

    // It follows the board's size.
    root.resize(900, 600);
    EXPECT_EQ(help->geometry(), root.board().geometry());
    key(Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_FALSE(root.keyHelpOpen());
}

TEST_F(KeyHelpShell, AClickOrEscapeClosesItAndNothingElseActsMeanwhile)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    key(Qt::Key_Question);
    ASSERT_TRUE(root.keyHelpOpen());
    KeyHelp* help = root.keyHelp();
    // Over the empty board, where a click would clear the selection.
    QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(900, 600));
    EXPECT_FALSE(root.keyHelpOpen());
    EXPECT_EQ(doc->selection(), Selection({u"a"_s}));
    key(Qt::Key_Question);
    // No other key acts while it is open, Escape only closes it.
    key(Qt::Key_R);
    key(Qt::Key_Delete);
    EXPECT_EQ(doc->items(), ItemList({Item{u"a"_s, u"x"_s, 0, 0, 10, 10}}));
    key(Qt::Key_Escape);
    EXPECT_FALSE(root.keyHelpOpen());
    EXPECT_EQ(doc->selection(), Selection({u"a"_s}));
    // This is the counterpart to the presses above: the same key now turns the image from 0 to 90
    // degrees, so it was the open help that held it back.
    key(Qt::Key_R);
    EXPECT_EQ(doc->items().front().rotation, 90) << "and then keys act again";
}

TEST_F(KeyHelpShell, OnASmallBoardTheWholeListIsDrawnSmaller)
{
    root.resize(480, 300);
    key(Qt::Key_Question);
    ASSERT_TRUE(root.keyHelpOpen());
    const KeyHelp* help = root.keyHelp();
    // A scale below 1 together with a panel inside the help's rectangle means that the list was
    // shrunk to fit 480 x 300, not cut off.
    EXPECT_LT(help->scale(), 1);
    EXPECT_TRUE(QRectF(help->rect()).contains(help->panelRect()))
        << help->panelRect().width() << " x " << help->panelRect().height();
}

} // namespace
