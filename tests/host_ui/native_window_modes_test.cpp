/*
 * Checks how a shown main window takes on always-on-top, full screen, opacity and click-through,
 * and when a window command has to be refused. The fixture shows the window, waits until it is
 * exposed and only then keeps its QWindow, so that the tests read flags from the native window as
 * well as from the mode object. That object asks about the tray through a callback, which lets a
 * test take the tray away and give it back. The table test needs no window, as it passes the
 * platform name and the tray state in.
 */
#include "host/main_window.h"
#include "host/native_window_modes.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct NativeWindowModesTest : testing::Test
{
    void SetUp() override
    {
        window.showAndActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        handle = window.windowHandle();
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override
    {
        // Objects given to deleteLater go only when their DeferredDelete event is delivered. No
        // event loop runs after the test body, so the events are sent here, while the window and
        // its modes still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MainWindow window;
    // The callback below reads this at each call, so assigning it in a test takes effect at once.
    bool tray = true;
    // Declared after the window it refers to, and therefore destroyed before it.
    NativeWindowModes modes{window, [this] { return tray; }};
    QWindow* handle = nullptr;
};

TEST(WindowCommandUnavailable, SaysWhyWherePlatformOrTrayCannot)
{
    struct Case
    {
        Command command;
        const char16_t* platform;
        bool tray;
        bool available;
    };
    // Only click-through depends on the tray. Wayland rules out all of these but full screen, also
    // under a longer platform name such as "wayland-egl".
    const Case cases[] = {
        {Command::AlwaysOnTop, u"xcb", false, true},
        {Command::AlwaysOnTop, u"wayland", true, false},
        {Command::AlwaysOnTop, u"wayland-egl", true, false},
        {Command::FullScreen, u"wayland", false, true},
        {Command::MoreTransparent, u"wayland", true, false},
        {Command::LessTransparent, u"wayland", true, false},
        {Command::MoreTransparent, u"xcb", false, true},
        {Command::ClickThrough, u"xcb", false, false},
        {Command::ClickThrough, u"xcb", true, true},
        {Command::ClickThrough, u"wayland", true, false},
        {Command::ClickThrough, u"wayland-egl", true, false},
    };
    for (const Case& c : cases) {
        const QString reason = windowCommandUnavailable(c.command, QStringView(c.platform), c.tray);
        // An empty reason means that the command is available.
        EXPECT_EQ(reason.isEmpty(), c.available)
            << int(c.command) << " " << QString::fromUtf16(c.platform).toStdString();
    }
}

TEST_F(NativeWindowModesTest, FlagsChangeOnTheShownWindowWithoutHidingIt)
{
    modes.setOn(WindowMode::OnTop, true);
    EXPECT_TRUE(modes.isOn(WindowMode::OnTop));
    EXPECT_TRUE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    // QWidget::setWindowFlags would hide a shown window; visibility and an unchanged handle show
    // that the flag reached the same native window.
    EXPECT_EQ(window.windowHandle(), handle);
    modes.setOn(WindowMode::OnTop, false);
    EXPECT_FALSE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    // The window keeps its kind and frame through it all.
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(NativeWindowModesTest, FullScreenGoesBackToTheStateBefore)
{
    window.setWindowState(Qt::WindowMaximized);
    modes.setOn(WindowMode::FullScreen, true);
    EXPECT_TRUE(window.isFullScreen());
    modes.setOn(WindowMode::FullScreen, false);
    EXPECT_FALSE(window.isFullScreen());
    // Leaving full screen has to bring back the maximized state, not the normal one.
    EXPECT_TRUE(window.isMaximized());
}

TEST_F(NativeWindowModesTest, OpacityIsTheWholeWindowsWithinItsLimits)
{
    modes.setOpacity(60);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 0.6);
    EXPECT_EQ(modes.opacity(), 60);
    // 0 would make the window invisible, so it is raised to the lower limit.
    modes.setOpacity(0);
    EXPECT_EQ(modes.opacity(), OPACITY_MIN);
}

TEST_F(NativeWindowModesTest, ClickThroughNeedsTheTrayAndItsMenuEndsIt)
{
    // Without a tray there would be no icon to end the mode with, so the request leaves both the
    // mode and the icon off.
    tray = false;
    modes.setOn(WindowMode::ClickThrough, true);
    EXPECT_FALSE(modes.isOn(WindowMode::ClickThrough));
    EXPECT_EQ(modes.trayIcon(), nullptr);

    tray = true;
    modes.setOn(WindowMode::ClickThrough, true);
    EXPECT_TRUE(handle->flags().testFlag(Qt::WindowTransparentForInput));
    QSystemTrayIcon* icon = modes.trayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    ASSERT_NE(icon->contextMenu(), nullptr);
    const QList<QAction*> actions = icon->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.front()->text(), u"End click-through"_s);

    actions.front()->trigger();
    EXPECT_FALSE(modes.isOn(WindowMode::ClickThrough));
    EXPECT_FALSE(handle->flags().testFlag(Qt::WindowTransparentForInput));
    // The mode is off as soon as the action has run, but the icon is expected to be gone only
    // after pending deferred deletes are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(modes.trayIcon(), nullptr);

    // A click on the icon itself ends it as well.
    modes.setOn(WindowMode::ClickThrough, true);
    ASSERT_NE(modes.trayIcon(), nullptr);
    emit modes.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(modes.isOn(WindowMode::ClickThrough));
}

} // namespace
