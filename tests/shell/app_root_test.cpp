/*
 * Builds a real AppRoot inside a shown 1000 by 700 window and drives it with synthetic keys,
 * clicks and directly emitted toolbar signals, then checks what the user would see. The fixture
 * passes a fake bridge to the theme and the workspace, and hands both to the root together with
 * the image cache. The tests change either side, workspace or widgets, and read the effect on the
 * other. Tests that depend on keyboard focus first wait for the window to become active, because a
 * field in an inactive window does not report focus.
 */
#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/app_root.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/tab_bar.h"
#include "ui/shell/tab_strip.h"
#include "ui/shell/theme.h"
#include "ui/shell/tool_button.h"
#include "ui/shell/toolbar.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct AppRootTest : testing::Test
{
    QTemporaryDir dir;
    FakeBridge host;
    Theme theme{host,
                std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat)};
    Workspace workspace{host};
    Doc* first = workspace.newDoc();
    ImageCache images{16 * 1024 * 1024};
    // The content of a top-level window, as in the program.
    QWidget window;
    // The window is the parent and deletes the root, so this reference must not be deleted.
    // Members are built in the order written and destroyed in reverse, so the window and its root
    // go before the cache, workspace, theme and bridge they were built with.
    AppRoot& root = *new AppRoot(workspace, host, theme, images, 2026, &window);

    AppRootTest()
    {
        window.resize(1000, 700);
        root.resize(1000, 700);
        window.show();
    }
    // The destructor body runs while the members still exist, so objects given to deleteLater are
    // destroyed before the workspace and the bridge go. A null receiver means the pending
    // deletions of every object.
    ~AppRootTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A key as the platform sends it: to the focused widget, else to the window.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, static_cast<Qt::Key>(key), modifiers);
    }
};

TEST_F(AppRootTest, ColumnOfTabBarBoardAndStatusBar)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(root.tabBar().geometry(), QRect(0, 0, 1000, 32));
    // The board gets what the two bars leave: 700 - 32 - 24 = 644 pixels of height, and the
    // workspace's viewport must be the same 1000 by 644.
    EXPECT_EQ(root.board().geometry(), QRect(0, 32, 1000, 700 - 32 - 24));
    EXPECT_EQ(root.statusBar().geometry(), QRect(0, 700 - 24, 1000, 24));
    EXPECT_EQ(workspace.viewport(), (Viewport{1000, 700 - 32 - 24}));
}

TEST_F(AppRootTest, BoardFollowsTheActiveProject)
{
    EXPECT_EQ(root.board().doc(), first);
    Doc* second = workspace.newDoc();
    EXPECT_EQ(root.board().doc(), second);
    workspace.activate(first);
    EXPECT_EQ(root.board().doc(), first);
}

TEST_F(AppRootTest, AboutOpensFromTheToolbarAndShowsTheVersionWhenItArrives)
{
    EXPECT_FALSE(root.aboutOpen());
    emit root.tabBar().toolbar()->aboutClicked();
    ASSERT_TRUE(root.aboutOpen());
    const AboutDialog* about = root.findChild<AboutDialog*>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->geometry(), root.rect()) << "the veil covers the whole window";
    // The version is set after the dialog has opened, so this covers a label that must change
    // while it is shown.
    root.setVersion("1.0.0");
    const QList<QLabel*> labels = about->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(),
                            [](const QLabel* l) { return l->text() == "Version 1.0.0"; }));
    // Keys go where the platform sends them: to the top-level window when nothing has the focus.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(root.aboutOpen());
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(root.aboutOpen());
}

TEST_F(AppRootTest, ThemeButtonFollowsTheMode)
{
    ToolButton* button = root.tabBar().toolbar()->themeButton();
    // The settings file lies in a fresh temporary directory, so no stored mode exists and the
    // theme starts at System.
    EXPECT_EQ(button->toolTip(), "Theme: System (click to change)");
    emit root.tabBar().toolbar()->themeClicked();
    EXPECT_EQ(theme.mode(), ThemeMode::Light);
    EXPECT_EQ(button->toolTip(), "Theme: Light (click to change)");
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Light);
    emit root.tabBar().toolbar()->themeClicked();
    // The third click brings the cycle back to where it began.
    emit root.tabBar().toolbar()->themeClicked();
    EXPECT_EQ(button->toolTip(), "Theme: System (click to change)");
}

TEST_F(AppRootTest, AClickOutsideTheRenameFieldEndsTheRenameAndGivesTheKeysBack)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setItems({Item{u"a"_s, u"x"_s, 0, 0, 10, 10}});
    first->select({u"a"_s});
    // Looks the tab up on each call because the loop keeps adding projects; null means no tab
    // shows that project.
    const auto tabOf = [this](Doc* doc) {
        for (Tab* tab : root.tabBar().strip()->tabs())
            if (tab->doc() == doc)
                return tab;
        return static_cast<Tab*>(nullptr);
    };
    struct Case
    {
        const char* where;
        std::function<QWidget*()> target;
    };
    const Case cases[] = {
        {"the board", [this] { return &root.board(); }},
        {"the status bar", [this] { return &root.statusBar(); }},
        {"the first project's tab", [&] { return tabOf(first); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Doc* renamed = workspace.newDoc();
        key(Qt::Key_F2);
        QLineEdit* field = tabOf(renamed)->renameField();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
        QTest::keyClicks(field, u"abc"_s);

        QWidget* target = c.target();
        // Eight pixels in from the right edge, x = 992 on the board, and 12 down, which is half
        // the height of the 24-pixel status bar.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() - 8, 12));
        EXPECT_EQ(renamed->title(), u"abc"_s);
        EXPECT_EQ(tabOf(renamed)->renameField(), nullptr);
        // The keys act on the window again.
        const qsizetype projects = workspace.docs().size();
        // Ctrl+T adds a project only if the key gets past the finished rename. Each pass therefore
        // leaves two more projects, seven after three passes.
        key(Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(workspace.docs().size(), projects + 1);
    }
    // Renaming another project, a click on the first project's tab and then Delete deletes the
    // first project's selected image.
    ASSERT_EQ(first->items().size(), 1);
    Doc* renamed = workspace.docs().last();
    ASSERT_EQ(workspace.active(), renamed);
    key(Qt::Key_F2);
    ASSERT_NE(tabOf(renamed)->renameField(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabOf(renamed)->renameField()->hasFocus(); }, 2000));
    QTest::mouseClick(tabOf(first), Qt::LeftButton, {}, QPoint(30, 16));
    ASSERT_EQ(workspace.active(), first);
    // The first project's selection was made before the loop and has to survive all the switching,
    // or Delete would find nothing to remove.
    key(Qt::Key_Delete);
    EXPECT_TRUE(first->items().isEmpty());
}

TEST_F(AppRootTest, IPicksOnTheBoardButNotInTheRenameFieldNorUnderAbout)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setItems({Item{u"a"_s, u"x"_s, 0, 0, 10, 10}});
    first->select({u"a"_s});
    BoardView& board = root.board();

    key(Qt::Key_F2);
    QLineEdit* field = root.tabBar().strip()->tabs().front()->renameField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    key(Qt::Key_I);
    EXPECT_FALSE(board.picking());
    // Checks just the last letter, so the test holds whether typing replaces the old title or is
    // added to it.
    EXPECT_TRUE(field->text().endsWith(u'i')) << field->text().toStdString();
    key(Qt::Key_Return);

    key(Qt::Key_F1);
    ASSERT_TRUE(root.aboutOpen());
    key(Qt::Key_I);
    EXPECT_FALSE(board.picking());
    key(Qt::Key_Escape);
    ASSERT_FALSE(root.aboutOpen());

    key(Qt::Key_I);
    EXPECT_TRUE(board.picking());
    key(Qt::Key_Escape);
    EXPECT_FALSE(board.picking());
    EXPECT_EQ(first->selection(), Selection({u"a"_s})) << "the first Escape only ends picking";
    key(Qt::Key_Escape);
    EXPECT_TRUE(first->selection().isEmpty());
}

} // namespace
