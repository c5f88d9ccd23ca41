#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/app_root.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/tab_bar.h"
#include "ui/shell/theme.h"
#include "ui/shell/tool_button.h"
#include "ui/shell/toolbar.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
    AppRoot& root = *new AppRoot(workspace, host, theme, images, 2026, &window);

    AppRootTest()
    {
        window.resize(1000, 700);
        root.resize(1000, 700);
        window.show();
    }
    ~AppRootTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(AppRootTest, ColumnOfTabBarBoardAndStatusBar)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(root.tabBar().geometry(), QRect(0, 0, 1000, 32));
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
    EXPECT_EQ(button->toolTip(), "Theme: System (click to change)");
    emit root.tabBar().toolbar()->themeClicked();
    EXPECT_EQ(theme.mode(), ThemeMode::Light);
    EXPECT_EQ(button->toolTip(), "Theme: Light (click to change)");
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Light);
    emit root.tabBar().toolbar()->themeClicked();
    emit root.tabBar().toolbar()->themeClicked();
    EXPECT_EQ(button->toolTip(), "Theme: System (click to change)");
}

} // namespace
