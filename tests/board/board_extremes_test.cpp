// Boards with geometry no screen can show, painted by the real paint code: every frame draws and
// what the board keeps for drawing stays about the size of the screen.
#include "board/board_fixture.h"
#include "board/test_images.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// What the board may keep for drawing an 800 x 600 view of a few items, whatever their geometry.
constexpr qint64 DRAWING_BOUND = qint64(24) << 20;

struct Extremes : BoardFixture
{
    const QByteArray png = gradientPng(64, 32);

    // A new asset each time, so that its pixels arrive while the board shows it.
    Asset photo(double width = 64, double height = 32)
    {
        const Asset asset = makeAsset({png, "image/png"}, width, height);
        doc->addAsset(asset);
        return asset;
    }

    // Paints the whole board into an image, as a window's paint would.
    void paint(const std::string& what)
    {
        QImage image(view.size(), QImage::Format_RGB32);
        EXPECT_NO_THROW(view.render(&image)) << what;
        EXPECT_LE(view.drawingBytes(), DRAWING_BOUND) << what;
    }

    // Paints the board at the view and further zoom steps around it, before and after the pixels
    // of its images have arrived, with the pointer over it, a press and a wheel notch.
    void paintZoomSteps(const View& start, const std::string& what)
    {
        for (const double step : {1.0, 1e3, 1e-3}) {
            doc->setView({start.x, start.y, start.zoom * step});
            const std::string at = what + " at zoom x" + std::to_string(step);
            paint(at);
            EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingJobs() == 0; }, 5000)) << at;
            QCoreApplication::processEvents();
            paint(at + ", image ready");
            for (const QPointF point : {QPointF(400, 300), QPointF(1, 1)}) {
                QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&view, &move);
                QMouseEvent press(QEvent::MouseButtonPress, point, view.mapToGlobal(point),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&view, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, point, view.mapToGlobal(point),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&view, &release);
            }
            paint(at + ", pressed");
        }
        QWheelEvent wheel(QPointF(400, 300), view.mapToGlobal(QPointF(400, 300)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        // However far out the view was, the wheel brings its zoom back into the model's range.
        EXPECT_GE(doc->view().zoom, MIN_ZOOM) << what;
        EXPECT_LE(doc->view().zoom, MAX_ZOOM) << what;
        paint(what + " after a wheel notch");
    }
};

TEST_F(Extremes, HostileGeometryDrawsEveryFrameWithinABound)
{
    const struct
    {
        const char* name;
        double x, y, w, h;
        View view;
    } cases[] = {
        {"1e300 wide", -10, 100, 1e300, 50, {0, 0, 1}},
        {"1e300 wide from far left", -1e300, 100, 1e300, 50, {0, 0, 1}},
        {"1e-300 high", 100, 100, 300, 1e-300, {0, 0, 1}},
        {"4.9e-324 wide", 100, 100, 5e-324, 200, {0, 0, 1}},
        {"3e9 square", -10, -10, 3e9, 3e9, {0, 0, 1}},
        {"1e308 square", -10, -10, 1e308, 1e308, {0, 0, 1}},
        {"zero", 100, 100, 0, 0, {0, 0, 1}},
        {"zero wide, 1e9 high", 100, -1e8, 0, 1e9, {0, 0, 1}},
        {"10 x 1e7", 100, -100, 10, 1e7, {0, 0, 1}},
        {"1e7 x 10", -100, 100, 1e7, 10, {0, 0, 1}},
        {"1e9 x 1e9 zoomed in", -5e8, -5e8, 1e9, 1e9, {400, 300, 32}},
        {"-21 wide", 100, 100, -21, 50, {0, 0, 1}},
        {"-1e9 wide, -40 high", 100, 100, -1e9, -40, {0, 0, 1}},
        {"zoom 1e7", 0, 0, 100, 50, {-5e8, -2e8, 1e7}},
        {"zoom 1e-7", 0, 0, 100, 50, {400, 300, 1e-7}},
        {"at +1e300", 1e300, 0, 100, 50, {-1e300, 100, 1}},
        {"at -1e300", -1e300, 0, 100, 50, {1e300, 100, 1}},
        {"1e308 at zoom 1e7: the screen overflows", 0, 0, 1e308, 1e308, {0, 0, 1e7}},
        {"-1e308 at zoom 1e7: edges that are not numbers",
         -1e308,
         -1e308,
         1e308,
         1e308,
         {0, 0, 1e7}},
        {"view at infinity", 0, 0, 100, 50, {inf, -inf, 1}},
        {"view not a number", 0, 0, 100, 50, {nan, nan, 1}},
    };
    for (const auto& c : cases) {
        const Asset hostile = photo();
        const Asset normal = photo();
        doc->setItems({Item{"normal", normal.id(), 10, 10, 120, 80},
                       Item{"hostile", hostile.id(), c.x, c.y, c.w, c.h},
                       Item{"placeholder", QString(), c.x, c.y, c.w, c.h}});
        // Alone it gets handles, with another one only the outline.
        doc->select({"hostile"});
        paintZoomSteps(c.view, std::string(c.name) + ", handles");
        doc->select({"hostile", "normal"});
        paintZoomSteps(c.view, std::string(c.name) + ", outline");
    }
}

// The largest difference of one colour channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// Boxes reaching far beyond the board are drawn cut to it: what shows is what a board large
// enough to hold them whole shows at the same place.
TEST_F(Extremes, ABoxCutToTheBoardLooksAsIfItWereWhole)
{
    // The large board shows the small one's view shifted by whole grid cells, so its dots match.
    const QPoint shift(12 * 64, 8 * 64);
    BoardView large{workspace, cache};
    large.resize(view.width() + 2 * shift.x(), view.height() + 2 * shift.y());
    large.setDoc(doc);
    const Asset picture = photo();
    // At a zoom where images are smooth and where they are pixelated; boxes in screen pixels. The
    // picture's pixels are 40 x 56 on screen, so no pixel's centre is near the edge of one.
    for (const double zoom : {2.0, 32.0}) {
        const auto world = [zoom](double x, double y, double w, double h) {
            return std::array<double, 4>{x / zoom, y / zoom, w / zoom, h / zoom};
        };
        const auto item = [&](const char* id, const QString& asset, std::array<double, 4> box) {
            return Item{id, asset, box[0], box[1], box[2], box[3]};
        };
        doc->setItems({item("under", picture.id(), world(-1000, -700, 2560, 1792)),
                       item("wide", QString(), world(-900, 50, 1200, 200)),
                       item("tall", QString(), world(400, -700, 20, 1200))});
        doc->select({"wide"});
        doc->setView({0, 0, zoom});
        const QSizeF onScreen = QSizeF(2560, 1792) * view.devicePixelRatioF();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return cache.image(picture.url(), onScreen).final && cache.pendingJobs() == 0; },
            5000));
        QImage cut(view.size(), QImage::Format_RGB32);
        view.render(&cut);
        doc->setView({double(shift.x()), double(shift.y()), zoom});
        QImage whole(large.size(), QImage::Format_RGB32);
        large.render(&whole);
        EXPECT_LE(largestDifference(cut, whole.copy(QRect(shift, view.size()))), 2) << zoom;
    }
}

TEST_F(Extremes, OriginalSizeTakesOnlyASizeThatCanBeDrawn)
{
    const struct
    {
        const char* name;
        double w, h;
        bool taken;
    } cases[] = {
        {"0 x 0", 0, 0, false},           {"-40 x 30", -40, 30, false},
        {"30 x -40", 30, -40, false},     {"infinite", inf, inf, false},
        {"not a number", nan, 20, false}, {"1e9 x 1e9", 1e9, 1e9, true},
        {"64 x 32", 64, 32, true},
    };
    for (const auto& c : cases) {
        const Asset asset = photo(c.w, c.h);
        const Item before{"i", asset.id(), 300, 200, 100, 50};
        doc->setItems({before});
        doc->select({"i"});
        const qsizetype steps = doc->undoCount();
        view.run(Command::ResetSize);
        const Item after = doc->items().first();
        if (c.taken) {
            EXPECT_EQ(after.w, c.w) << c.name;
            EXPECT_EQ(after.h, c.h) << c.name;
            EXPECT_EQ(after.x + after.w / 2, before.x + before.w / 2) << c.name;
            EXPECT_EQ(doc->undoCount(), steps + 1) << c.name;
        } else {
            EXPECT_EQ(after, before) << c.name;
            EXPECT_EQ(doc->undoCount(), steps) << c.name << ": nothing changed, no step";
        }
        paintZoomSteps({0, 0, 1}, c.name);
        paintZoomSteps({-1e5, -1e5, 32}, c.name);
    }

    // In a selection of several, the items whose images have a size take it; the others stay.
    const Asset sized = photo(64, 32);
    const Asset unsized = photo(-40, 30);
    doc->setItems({Item{"a", sized.id(), 0, 0, 10, 10}, Item{"b", unsized.id(), 0, 0, 10, 10}});
    doc->select({"a", "b"});
    view.run(Command::ResetSize);
    EXPECT_EQ(doc->items()[0], (Item{"a", sized.id(), -27, -11, 64, 32}));
    EXPECT_EQ(doc->items()[1], (Item{"b", unsized.id(), 0, 0, 10, 10}));
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
}

} // namespace
