/*
 * Checks the main window's placement, size limits, background, content and icon. The placement
 * rules are first tried on made-up screen areas through static functions, and a real window is
 * then held to the same rules on the screen of the test run. Tests that show a window wait until
 * it is exposed before they read its state or pixels. The board test follows the window's size
 * through the board view into the workspace's viewport.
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
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The window's first place on screens of several sizes, as the available area (less panels)
// leaves room for it and its frame.
TEST(MainWindow, StartsCentredAt1280By800WhereItFitsAndWithinTheScreenWhereNot)
{
    const QMargins frame = MainWindow::FRAME_ALLOWANCE;
    // The expected size is the smaller of 1280 x 800 and the available area less 16 pixels across
    // and 48 down for the frame. So 911 x 512 gives 895 x 464, while 1366 x 728 has room for the
    // full width and only the height drops, to 680.
    const struct
    {
        const char* screen;
        QRect available;
        QSize size;
    } cases[] = {
        {"1920 x 1080, a panel at the top", QRect(0, 32, 1920, 1048), QSize(1280, 800)},
        {"second screen right of the first", QRect(1920, 0, 2560, 1440), QSize(1280, 800)},
        {"1366 x 768, a panel at the bottom", QRect(0, 0, 1366, 728), QSize(1280, 680)},
        {"1366 x 768 at 150 %", QRect(0, 0, 911, 512), QSize(895, 464)},
        {"1280 x 800 exactly", QRect(0, 0, 1280, 800), QSize(1264, 752)},
        {"just above the minimum", QRect(0, 0, 500, 370), QSize(484, 322)},
        {"smaller than the minimum", QRect(0, 0, 400, 300), QSize(384, 252)},
    };
    for (const auto& c : cases) {
        const QRect placed = MainWindow::startGeometry(c.available, frame);
        EXPECT_EQ(placed.size(), c.size) << c.screen;
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame))) << c.screen;
        // Centred: equal room on either side, to the pixel a halving leaves.
        const QRect outer = placed.marginsAdded(frame);
        const int left = outer.left() - c.available.left();
        const int right = c.available.right() - outer.right();
        const int top = outer.top() - c.available.top();
        const int bottom = c.available.bottom() - outer.bottom();
        // Only the full size is held to the exact centre. A size cut down in even one direction
        // may sit off centre by the frame's margins, which need not be equal on opposite sides,
        // plus one pixel of rounding.
        if (c.size == MainWindow::SIZE) {
            EXPECT_EQ(placed.center(), c.available.center()) << c.screen;
        } else {
            EXPECT_LE(std::abs(left - right), frame.left() + frame.right() + 1) << c.screen;
            EXPECT_LE(std::abs(top - bottom), frame.top() + frame.bottom() + 1) << c.screen;
        }
        // The minimum gives way on a small screen: with room for only 384 x 252, a minimum of 480
        // x 320 would push the window past the edges.
        const QSize minimum = MainWindow::minimumSizeWithin(c.available, frame);
        EXPECT_EQ(minimum, MainWindow::MINIMUM_SIZE.boundedTo(c.size)) << c.screen;
    }
}

TEST(MainWindow, OpensWithinTheScreenAndShrinksTo480By320AtMost)
{
    MainWindow window;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Compared before the window is shown, so the constructor alone must have set the geometry.
    EXPECT_EQ(window.geometry(), MainWindow::startGeometry(available, MainWindow::FRAME_ALLOWANCE));
    window.showAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), u"Olvarent"_s);
    EXPECT_TRUE(available.contains(window.geometry()));
    EXPECT_TRUE(window.isActiveWindow());
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The full minimum applies only where the screen has room for it and the frame, which takes an
    // available area of 496 x 368 or more.
    window.resize(100, 100);
    EXPECT_EQ(window.size(), QSize(480, 320));
    // There is no upper limit, so even a size larger than the screen is taken as given.
    window.resize(5000, 4000);
    EXPECT_EQ(window.size(), QSize(5000, 4000));
}

TEST(MainWindow, IsDarkUntilTheContentPaintsEvenUnderALightTheme)
{
    const QPalette systemPalette = QApplication::palette();
    QPalette light = systemPalette;
    // A window that took its background from the palette would come out white in the grab below.
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);

    {
        MainWindow window;
        // A plain widget paints nothing of its own here, so the pixels show the window's own
        // background.
        window.setContent(new QWidget);
        window.showAndActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage frame = window.grab().toImage();
        const QPoint last(window.width() - 1, window.height() - 1);
        for (const QPoint at : {QPoint(0, 0), last / 2, last})
            EXPECT_EQ(frame.pixelColor(at), QColor(0x1e, 0x1e, 0x1e)) << at.x() << "," << at.y();
    }
    // The palette belongs to the whole application, so later tests would otherwise run under the
    // light one.
    QApplication::setPalette(systemPalette);
}

TEST(MainWindow, BoardFillsTheWindowAndReportsItsSize)
{
    FakeBridge bridge;
    Workspace workspace(bridge);
    ImageCache images;
    MainWindow window;
    window.setContent(new BoardView(workspace, images));
    window.showAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(workspace.viewport(), (Viewport{window.width(), window.height()}));

    window.resize(901, 655);
    // The new size may reach the workspace only once events have been handled, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace.viewport() == Viewport{901, 655}; }));
}

TEST(MainWindow, CarriesTheLogoAtEveryIconSize)
{
    MainWindow window;
    const QIcon icon = window.windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    // Sorted by width so that the comparison does not depend on the order in which the icon lists
    // its sizes.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {256, 256}}));

    // At 256 px, a quarter of the logo's 1024 units: a transparent corner outside the rounded
    // tile, the tile, the front picture, and the sun.
    const QImage logo = icon.pixmap(256).toImage();
    // The positions below rest on this size: each pixel stands for four logo units, so (128, 20)
    // is (512, 80) in the drawing.
    ASSERT_EQ(logo.size(), QSize(256, 256));
    EXPECT_EQ(logo.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(logo.pixelColor(128, 20), QColor(0x23, 0x23, 0x23));
    EXPECT_EQ(logo.pixelColor(180, 110), QColor(0x2b, 0x2b, 0x2b));
    EXPECT_EQ(logo.pixelColor(115, 125), QColor(0x74, 0xc7, 0xa5));
}

} // namespace
