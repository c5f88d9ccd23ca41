/*
 * Opens real main windows and checks their geometry, background, content size and icon. Tests that
 * depend on the shown state first wait until the window is exposed, because showing and resizing
 * take effect through the event loop. Colours are read back from rendered pixels.
 */
#include "host/main_window.h"
#include "host_ui/ui_test_support.h"
#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MainWindow, OpensCentredAt1280By800AndShrinksTo480By320AtMost)
{
    MainWindow window;
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_EQ(window.geometry().center(), screenCentre);
    window.showAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), u"Olvarent"_s);
    EXPECT_EQ(window.size(), QSize(1280, 800));
    EXPECT_TRUE(window.isActiveWindow());
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The minimum size holds back a smaller request, while a larger one is taken unchanged, so
    // there is no maximum in this range.
    window.resize(100, 100);
    EXPECT_EQ(window.size(), QSize(480, 320));
    window.resize(5000, 4000);
    EXPECT_EQ(window.size(), QSize(5000, 4000));
}

TEST(MainWindow, IsDarkUntilTheContentPaintsEvenUnderALightTheme)
{
    // The palette belongs to the whole application, so it is saved here and put back after the
    // window is gone; otherwise later tests would run with the light one.
    const QPalette systemPalette = QApplication::palette();
    QPalette light = systemPalette;
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);

    {
        MainWindow window;
        // A plain QWidget paints no background of its own by default, so the grabbed pixels show
        // the window's colour.
        window.setContent(new QWidget);
        window.showAndActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage frame = window.grab().toImage();
        for (const QPoint at : {QPoint(0, 0), QPoint(640, 400), QPoint(1279, 799)})
            EXPECT_EQ(frame.pixelColor(at), QColor(0x1e, 0x1e, 0x1e)) << at.x() << "," << at.y();
    }
    QApplication::setPalette(systemPalette);
}

TEST(MainWindow, BoardFillsTheWindowAndReportsItsSize)
{
    FakeBridge bridge;
    Workspace workspace(bridge);
    // The workspace and the cache are declared before the window and so destroyed after it, which
    // keeps the references handed to the view valid while the window is torn down.
    ImageCache images;
    MainWindow window;
    window.setContent(new BoardView(workspace, images));
    window.showAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(workspace.viewport(), (Viewport{1280, 800}));

    window.resize(901, 655);
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace.viewport() == Viewport{901, 655}; }));
}

TEST(MainWindow, CarriesTheLogoAtEveryIconSize)
{
    MainWindow window;
    const QIcon icon = window.windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    // The order of availableSizes is not relied on; the sizes are sorted by width, which is enough
    // because the expected ones are square and distinct.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {256, 256}}));

    // At 256 px, a quarter of the logo's 1024 units: a transparent corner outside the rounded
    // tile, the tile, the front picture, and the sun.
    const QImage logo = icon.pixmap(256).toImage();
    // One pixel stands for 4 logo units (1024 / 256), so pixel (128, 20) lies at logo position
    // (512, 80). The size is checked first so that the points below are inside the image.
    ASSERT_EQ(logo.size(), QSize(256, 256));
    EXPECT_EQ(logo.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(logo.pixelColor(128, 20), QColor(0x23, 0x23, 0x23));
    EXPECT_EQ(logo.pixelColor(180, 110), QColor(0x2b, 0x2b, 0x2b));
    EXPECT_EQ(logo.pixelColor(115, 125), QColor(0x74, 0xc7, 0xa5));
}

} // namespace
