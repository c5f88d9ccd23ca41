#include "board/pressed_board.h"
#include "board/test_images.h"
#include "drawing/palette.h"
#include "support/fake_window_modes.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Pixel checks on what the board draws.
struct BoardPixels : Board
{};

int runLength(const QImage& image, int x, int y, int dx, int dy, QColor colour)
{
    int n = 0;
    while (x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
           image.pixelColor(x, y) == colour) {
        ++n;
        x += dx;
        y += dy;
    }
    return n;
}

TEST_F(BoardPixels, OutlineAndHandlesKeepTheirScreenSizeAtEveryZoom)
{
    const QColor accent = Palette::instance().color(PaletteRole::Accent);
    for (const double zoom : {MIN_ZOOM, MAX_ZOOM}) {
        // An item whose box on screen is 200 x 100 at (300, 250).
        doc->setView({300, 250, zoom});
        setItems({box("a", 0, 0, 200 / zoom, 100 / zoom)}, {"a"});
        const QImage image = grab();
        // Left edge at x 300: gap at 299, outline at 298 and 297, board at 296.
        const int midY = 300;
        EXPECT_NE(image.pixelColor(299, midY), accent) << zoom;
        EXPECT_EQ(image.pixelColor(298, midY), accent) << zoom;
        EXPECT_EQ(image.pixelColor(297, midY), accent) << zoom;
        EXPECT_NE(image.pixelColor(296, midY), accent) << zoom;
        // The nw handle spans 294..304; its white inside starts 2 px in.
        EXPECT_EQ(image.pixelColor(299, 249), QColor(Qt::white)) << zoom;
        EXPECT_EQ(runLength(image, 296, 249, 1, 0, QColor(Qt::white)), 7) << zoom;
    }
}

TEST_F(BoardPixels, OutlineMeetsTheImagesPixelsAtFractionalZooms)
{
    const QColor accent = Palette::instance().color(PaletteRole::Accent);
    const QColor red(255, 0, 0);
    const Asset solid = makeAsset({solidPng(red, QSize(10, 6)), "image/png"}, 10, 6);
    doc->addAsset(solid);
    // Smooth copies below zoom 3 and pixelated drawing above, each with edges between pixels.
    for (const double zoom : {2.66, 4.37}) {
        doc->setView({10.3, 20.7, zoom});
        setItems({Item{"i", solid.id(), 37.1, 40.3, 100, 60}}, {"i"});
        const QRectF box = screenRect(doc->items().front(), doc->view());
        const int midX = int(box.center().x());
        const int midY = int(box.center().y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return grab().pixelColor(midX, midY) == red; }, 5000));
        const QImage image = grab();
        // From each of the image's edges outward: a 1 px gap, 2 px of outline, then no outline.
        const struct
        {
            int dx, dy;
        } sides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& side : sides) {
            int x = midX;
            int y = midY;
            while (image.pixelColor(x + side.dx, y + side.dy) == red) {
                x += side.dx;
                y += side.dy;
            }
            const auto at = [&](int steps) {
                return image.pixelColor(x + steps * side.dx, y + steps * side.dy);
            };
            const std::string where = std::to_string(zoom) + " side " + std::to_string(side.dx) +
                                      "," + std::to_string(side.dy);
            EXPECT_NE(at(1), accent) << where;
            EXPECT_EQ(at(2), accent) << where;
            EXPECT_EQ(at(3), accent) << where;
            EXPECT_NE(at(4), accent) << where;
        }
    }
}

TEST_F(BoardPixels, MenuBorderAndSeparatorsAreCrispOnePixelLines)
{
    const QColor menu = Palette::instance().color(PaletteRole::Menu);
    const QColor border = Palette::instance().color(PaletteRole::Border);
    setItems({box("a", 100, 100, 300, 300)});
    for (const bool onItem : {true, false}) {
        contextAt(onItem ? QPointF(150, 150) : QPointF(500, 150));
        ASSERT_TRUE(view.menu());
        ASSERT_EQ(view.menu()->onItem, onItem);
        const QImage image = grab();
        // Down a column left of the labels and inside the separators' inset: every row is the
        // panel's fill or a whole border line, the outer edges and one line per separator.
        const QRect panel = view.menu()->panelRect().toRect();
        const int x = panel.left() + 8;
        EXPECT_EQ(image.pixelColor(x, panel.top()), border) << onItem;
        EXPECT_EQ(image.pixelColor(x, panel.bottom()), border) << onItem;
        EXPECT_NE(image.pixelColor(x, panel.bottom() + 1), border) << onItem;
        int lines = 0;
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_TRUE(c == menu || c == border) << onItem << " row " << y - panel.top();
            lines += c == border;
        }
        EXPECT_EQ(lines, onItem ? 7 : 2);
    }
}

TEST_F(BoardPixels, AModeThatIsOnHasACheckBeforeItsLabel)
{
    FakeWindowModes modes;
    host.modes = &modes;
    const QColor fill = Palette::instance().color(PaletteRole::Menu);
    const auto checkPixels = [&](const QString& label) {
        contextAt({100, 100});
        const QList<MenuEntry> entries = view.menu()->entries();
        const QList<QRectF> rects = view.menu()->entryRects();
        const QImage image = grab();
        int count = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].label != label)
                continue;
            // The entry's left inset, before the label.
            const QRect inset = rects[i].adjusted(0, 0, 10 - rects[i].width(), 0).toRect();
            for (int y = inset.top(); y <= inset.bottom(); ++y)
                for (int x = inset.left(); x <= inset.right(); ++x)
                    count += image.pixelColor(x, y) != fill;
        }
        return count;
    };
    EXPECT_EQ(checkPixels("Full screen"), 0);
    modes.on.insert(WindowMode::FullScreen);
    EXPECT_GT(checkPixels("Full screen"), 2);
    EXPECT_EQ(checkPixels("Always on top"), 0);
}

TEST_F(BoardPixels, HintShowsOnlyOnAnEmptyBoard)
{
    const QColor text = Palette::instance().color(PaletteRole::Text);
    const auto textPixels = [&] {
        const QImage image = grab();
        int count = 0;
        for (int y = 250; y < 350; ++y)
            for (int x = 200; x < 600; ++x)
                count += image.pixelColor(x, y) == text;
        return count;
    };
    EXPECT_GT(textPixels(), 50);
    setItems({box("a", -5000, -5000)});
    EXPECT_EQ(textPixels(), 0);
    doc->setItems({});
    EXPECT_GT(textPixels(), 50);
}

QByteArray checkerPng()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(BoardPixels, ImagesArePixelatedFromZoomThreeAndSmoothBelow)
{
    const Asset checker = makeAsset({checkerPng(), "image/png"}, 2, 2);
    doc->addAsset(checker);
    setItems({Item{"i", checker.id(), 0, 0, 2, 2}});
    // Pixels of the image neither black nor white, drawn at the given zoom.
    const auto greys = [&](double zoom) {
        doc->setView({100, 100, zoom});
        const QSizeF onScreen(2 * zoom, 2 * zoom);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !cache.image(checker.url(), onScreen).image.isNull(); }, 5000));
        const QImage image = grab();
        int inBetween = 0;
        for (int y = 100; y < 100 + int(2 * zoom); ++y) {
            for (int x = 100; x < 100 + int(2 * zoom); ++x) {
                const int g = qGray(image.pixel(x, y));
                inBetween += g > 20 && g < 235;
            }
        }
        return inBetween;
    };
    EXPECT_EQ(greys(3), 0);
    // The smooth copy is made on a worker; until then the image is drawn unsmoothed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return greys(2.99) > 0; }, 5000));
}

// Records the region of every paint event the board gets.
struct PaintRegions final : QObject
{
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// Shows the board with its paints recorded, and waits until `settled` holds and what that left
// to paint is painted.
void showRecorded(QWidget& view, PaintRegions& paints, const std::function<bool()>& settled)
{
    view.installEventFilter(&paints);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(QTest::qWaitFor(settled));
    QCoreApplication::processEvents();
}

// What the window system shows of the board. A resized image's smooth copy is made on a worker and
// repaints its item once more when it is ready, so tests wait for this to settle on a full paint.
QImage windowShows(const QWidget& view)
{
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

qint64 area(const QRegion& region)
{
    qint64 total = 0;
    for (const QRect& rect : region)
        total += qint64(rect.width()) * rect.height();
    return total;
}

TEST_F(BoardPixels, PanByWholePixelsMovesWhatIsShownAndPaintsOnlyWhatCameIntoView)
{
    const Asset photo = makeAsset({gradientPng(300, 200), "image/png"}, 300, 200);
    doc->addAsset(photo);
    setItems({Item{"a", photo.id(), 40, 30, 300, 200}, Item{"c", QString(), 100, 380, 120, 90}},
             {"a"});
    doc->setView({0.5, 0.25, 1});
    PaintRegions paints;
    view.installEventFilter(&paints);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.image(photo.url(), QSizeF(300, 200)).final; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingJobs() == 0; }));
    view.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !paints.regions.isEmpty(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const qint64 whole = qint64(view.width()) * view.height();
    struct Case
    {
        View to;
        bool partial;
        // The image's smooth copy for its new size arrives after the first paint and repaints it.
        bool rescaled = false;
    };
    // Whole pixels in either direction and both at once; a fraction of a pixel and a zoom
    // repaint everything.
    const Case cases[] = {{{7.5, 3.25, 1}, true},          {{-30.5, 40.25, 1}, true},
                          {{-30.5, 0.25, 1}, true},        {{-30, 0.25, 1}, false},
                          {{-30, 0.25, 1.5}, false, true}, {{-22, 9.25, 1.5}, true}};
    for (const Case& c : cases) {
        paints.regions.clear();
        doc->setView(c.to);
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.regions.size() >= 1 + c.rescaled; }));
        QCoreApplication::processEvents();
        qint64 painted = 0;
        for (const QRegion& region : std::as_const(paints.regions))
            painted += area(region);
        if (c.partial)
            EXPECT_LT(painted, whole / 4) << c.to.x << ", " << c.to.y;
        else
            EXPECT_GE(painted, whole) << c.to.x << ", " << c.to.y;
        // What the window shows is what a full paint of the new view draws.
        const QImage shown =
            view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, grab()) << c.to.x << ", " << c.to.y;
    }
}

TEST_F(BoardPixels, AnArrivingImageRepaintsOnlyWhereItsItemsAre)
{
    const Asset photo = makeAsset({gradientPng(300, 200), "image/png"}, 300, 200);
    doc->addAsset(photo);
    setItems({Item{"a", photo.id(), 100, 50, 150, 100}, Item{"b", QString(), 500, 300, 200, 200}});
    PaintRegions paints;
    showRecorded(view, paints, [&] {
        return cache.image(photo.url(), QSizeF(150, 100)).final && cache.pendingJobs() == 0;
    });
    // The first paint showed the placeholder; the image arrived later and repainted its item with
    // its shadow, and nothing else.
    ASSERT_GE(paints.regions.size(), 2);
    EXPECT_EQ(paints.regions.first().boundingRect(), view.rect());
    const QRegion arrival = paints.regions.last();
    EXPECT_TRUE(QRegion(QRect(80, 30, 190, 140)).contains(arrival.boundingRect()));
    EXPECT_TRUE(arrival.contains(QRect(100, 50, 150, 100)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowShows(view) == grab(); }));
}

TEST_F(BoardPixels, AnEditRepaintsOnlyWhereItemsChangedUnlessTheBoardChangesAsAWhole)
{
    const Asset photo = makeAsset({gradientPng(300, 200), "image/png"}, 300, 200);
    doc->addAsset(photo);
    setItems({Item{"a", photo.id(), 100, 50, 150, 100}, Item{"b", QString(), 500, 300, 200, 200},
              Item{"c", QString(), 40, 400, 80, 60}},
             {"a"});
    PaintRegions paints;
    showRecorded(view, paints, [&] {
        return cache.image(photo.url(), QSizeF(150, 100)).final && cache.pendingJobs() == 0;
    });

    const qint64 whole = qint64(view.width()) * view.height();
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        bool partial;
    };
    const Case cases[] = {
        {"a nudge", [&] { doc->nudgeSelected(1, 0); }, true},
        // The pan scrolls what is shown, the boxes still to be painted with it.
        {"a move far across the board, then a pan by whole pixels before it is painted",
         [&] {
             ItemList items = doc->items();
             items[2].x = 600;
             items[2].y = 40;
             doc->setItems(items);
             const View at = doc->view();
             doc->setView({at.x + 20, at.y, at.zoom});
         },
         true},
        {"a resize of the lowest item, under another",
         [&] {
             ItemList items = doc->items();
             items[0].w = 450;
             doc->setItems(items);
         },
         true},
        {"a turn, which reaches beyond the box it turns",
         [&] {
             ItemList items = doc->items();
             items[0].rotation = 45;
             doc->setItems(items);
         },
         true},
        {"a change to how an image shows alone",
         [&] {
             ItemList items = doc->items();
             items[0].grey = true;
             items[0].opacity = 0.5;
             items[0].cropX = 0.5;
             items[0].cropW = 0.5;
             doc->setItems(items);
         },
         true},
        {"a restack", [&] { doc->bringToFront(); }, false},
        {"a removal", [&] { doc->deleteSelected(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paints.regions.clear();
        c.edit();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !paints.regions.isEmpty(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingJobs() == 0; }));
        QCoreApplication::processEvents();
        // Where anything was painted, however often: an image that arrives repaints its items
        // again, and when that happens depends on the workers.
        QRegion everywhere;
        for (const QRegion& region : std::as_const(paints.regions))
            everywhere += region;
        const qint64 painted = area(everywhere);
        if (c.partial)
            EXPECT_LT(painted, whole / 3);
        else
            EXPECT_GE(painted, whole);
        // What the window shows settles on what a full paint of the board draws.
        EXPECT_TRUE(QTest::qWaitFor([&] { return windowShows(view) == grab(); }));
    }
}

} // namespace
