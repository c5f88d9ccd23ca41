#include "board/board_fixture.h"
#include "board/test_images.h"
#include "support/fake_window_modes.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "ui/board/palette.h"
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

// A board view of 800 x 600 over a workspace whose active project holds the given items.
struct Board : BoardFixture
{

    void setItems(const ItemList& items, const QList<QString>& selected = {})
    {
        doc->setItems(items);
        doc->select(selected);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
        QApplication::sendEvent(&view, &event);
    }

    // Press at `from`, move through each point, release at the last.
    void drag(QPointF from, const QList<QPointF>& path, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, button, modifiers);
        for (const QPointF& p : path)
            mouse(QEvent::MouseMove, p, button, modifiers);
        mouse(QEvent::MouseButtonRelease, path.isEmpty() ? from : path.last(), button, modifiers);
    }

    void contextAt(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::RightButton);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(),
                                view.mapToGlobal(at.toPoint()));
        QApplication::sendEvent(&view, &event);
    }

    void wheel(QPointF at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    }

    // Clicks the menu entry with this label.
    void choose(const QString& label)
    {
        ASSERT_TRUE(view.menu());
        const QList<MenuEntry> entries = view.menu()->entries();
        const QList<QRectF> rects = view.menu()->entryRects();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].label == label) {
                mouse(QEvent::MouseButtonPress, rects[i].center());
                mouse(QEvent::MouseButtonRelease, rects[i].center());
                return;
            }
        }
        FAIL() << "no entry " << label.toStdString();
    }
};

Item box(const char* id, double x, double y, double w = 100, double h = 50)
{
    return Item{id, "missing", x, y, w, h};
}

TEST_F(Board, MoveNeedsThreeScreenPixelsAndRoundsEveryPosition)
{
    doc->setView({0, 0, 2});
    setItems({box("a", 10, 0), box("b", -10, 100)});

    drag({30, 10}, {{32, 10}});
    EXPECT_EQ(doc->undoCount(), 0) << "2 px is not movement";
    EXPECT_EQ(doc->selection(), Selection({"a"}));

    const auto xsAfterDrag = [&](QPointF from, double dx) {
        const ItemList before = doc->items();
        drag(from, {from + QPointF(dx, 0)});
        const double ax = doc->items()[0].id == "a" ? doc->items()[0].x : doc->items()[1].x;
        doc->setItems(before);
        return ax;
    };
    EXPECT_EQ(xsAfterDrag({30, 10}, 5), 13);
    EXPECT_EQ(xsAfterDrag({30, 10}, -5), 8);
    EXPECT_EQ(xsAfterDrag({30, 10}, 3), 12) << "exactly 3 px counts as movement";

    doc->select({"b"});
    drag({0, 210}, {{-5, 210}});
    EXPECT_EQ(doc->items().last().x, -12);
    EXPECT_EQ(doc->items().last().id, "b");
}

TEST_F(Board, DraggingASelectionIsOneStepThatRestacksIt)
{
    setItems({box("a", 0, 0), box("top", 300, 0), box("b", 0, 100), box("c", 0, 200)},
             {"a", "b", "c"});
    drag({10, 10}, {{20, 20}, {400, 300}, {10, 10}});
    EXPECT_EQ(doc->undoCount(), 1) << "far and back is still one step";
    EXPECT_TRUE(doc->dirty());
    QStringList order;
    for (const Item& item : doc->items())
        order.append(item.id);
    EXPECT_EQ(order, QStringList({"top", "a", "b", "c"}));

    drag({10, 10}, {{60, 30}});
    doc->undo();
    order.clear();
    for (const Item& item : doc->items())
        order.append(item.id);
    EXPECT_EQ(order, QStringList({"top", "a", "b", "c"}));
    EXPECT_EQ(doc->items()[1].x, 0);
    doc->undo();
    EXPECT_EQ(doc->items()[1].id, "top") << "the undo restores the order at the press";
}

TEST_F(Board, PressTable)
{
    setItems({box("a", 0, 0), box("b", 200, 0)}, {"a"});

    drag({500, 500}, {}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->selection(), Selection({"a"})) << "Ctrl on the background keeps the selection";
    drag({500, 500}, {});
    EXPECT_TRUE(doc->selection().isEmpty());

    doc->select({"a", "b"});
    mouse(QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(doc->selection(), Selection({"a", "b"})) << "a selected item keeps the selection";
    mouse(QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(doc->selection(), Selection({"a"})) << "and is selected alone at the release";

    drag({210, 10}, {}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
    drag({210, 10}, {}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->selection(), Selection({"a"}));
    EXPECT_FALSE(view.drag());

    // Ctrl-press adds an item and dragging then moves the whole selection.
    drag({210, 10}, {{230, 10}}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->items()[0].x, 20);
    EXPECT_EQ(doc->items()[1].x, 220);

    // Ctrl released before the button after a press without movement: selected alone.
    doc->select({"b"});
    mouse(QEvent::MouseButtonPress, {30, 10}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
    mouse(QEvent::MouseButtonRelease, {30, 10});
    EXPECT_EQ(doc->selection(), Selection({"a"}));
}

TEST_F(Board, MiddleButtonPansFromItemsAndKeepsTheSelection)
{
    setItems({box("a", 0, 0)}, {"a"});
    drag({10, 10}, {{60, 40}}, Qt::MiddleButton);
    EXPECT_EQ(doc->view(), (View{50, 30, 1}));
    EXPECT_EQ(doc->selection(), Selection({"a"}));
    EXPECT_EQ(doc->undoCount(), 0);
    EXPECT_FALSE(doc->dirty());
}

TEST_F(Board, HandlesResizeWithAspectLockUnlessShift)
{
    setItems({box("a", 100, 100, 200, 100)}, {"a"});
    drag({304, 204}, {});
    EXPECT_EQ(doc->items()[0], box("a", 100, 100, 200, 100));
    EXPECT_EQ(doc->undoCount(), 0);

    drag({304, 204}, {{404, 194}});
    EXPECT_EQ(doc->items()[0], box("a", 100, 100, 300, 150));
    drag({404, 254}, {{404, 244}}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(doc->items()[0], box("a", 100, 100, 300, 140));
    EXPECT_EQ(doc->undoCount(), 2);
}

TEST_F(Board, WheelZoomsAboutThePointer)
{
    setItems({box("a", 0, 0)});
    // A notch toward the user scrolls by the system's lines of 33 px each and zooms out.
    const double pixels = 33.0 * QApplication::wheelScrollLines();
    wheel({100, 100}, -120);
    const double out = std::exp(-pixels * 0.0015);
    EXPECT_NEAR(doc->view().zoom, out, 1e-12);
    EXPECT_NEAR(doc->toWorld({100, 100}).x(), 100, 1e-9);
    wheel({100, 100}, 120, Qt::ControlModifier);
    EXPECT_NEAR(doc->view().zoom, out * std::exp(pixels * 0.01), 1e-12);
}

TEST_F(Board, ContextMenuActsOnTheClickedItemOrTheWholeSelection)
{
    setItems({box("a", 0, 0), box("b", 200, 0), box("c", 400, 0)}, {"a", "b"});
    contextAt({410, 10});
    ASSERT_TRUE(view.menu());
    EXPECT_TRUE(view.menu()->onItem);
    EXPECT_EQ(doc->selection(), Selection({"c"}));
    choose("Delete");
    EXPECT_FALSE(view.menu());
    EXPECT_EQ(doc->items().size(), 2);

    doc->select({"a", "b"});
    contextAt({10, 10});
    EXPECT_EQ(doc->selection(), Selection({"a", "b"}));
    choose("Zoom to image");
    EXPECT_NEAR(doc->view().zoom, 720.0 / 300, 1e-9);

    contextAt({700, 500});
    ASSERT_TRUE(view.menu());
    EXPECT_FALSE(view.menu()->onItem);
    wheel(QPointF(view.menu()->x + 10, view.menu()->y + 10), -120);
    EXPECT_FALSE(view.menu()) << "the wheel closes the menu and zooms";

    setItems({});
    contextAt({100, 100});
    choose("Select all");
    EXPECT_TRUE(view.menu()) << "a disabled entry ignores clicks";
    choose("Fit all");
    EXPECT_EQ(doc->view(), (View{400, 300, 1}));
}

TEST_F(Board, MenuStaysOpenForAHandlePressAndClosesForOtherPresses)
{
    setItems({box("a", 100, 100, 200, 100)}, {"a"});
    contextAt({600, 500});
    drag({304, 204}, {{314, 209}});
    EXPECT_TRUE(view.menu());
    EXPECT_EQ(doc->items()[0].w, 210);
    mouse(QEvent::MouseButtonPress, {150, 150});
    mouse(QEvent::MouseButtonRelease, {150, 150});
    EXPECT_FALSE(view.menu());
}

TEST_F(Board, BackgroundMenuRunsTheWindowsModesAndTellsWhyOneCannot)
{
    FakeWindowModes modes;
    host.modes = &modes;
    modes.reasons.insert(Command::ClickThrough, "no tray here");
    contextAt({700, 590});
    ASSERT_TRUE(view.menu());
    EXPECT_LE(view.menu()->panelRect().bottom(), 600) << "the menu fits above the bottom edge";
    choose("Always on top");
    EXPECT_FALSE(view.menu());
    EXPECT_TRUE(modes.isOn(WindowMode::OnTop));
    contextAt({100, 100});
    choose("More transparent");
    EXPECT_EQ(modes.percent, 90);
    EXPECT_EQ(workspace.notice(), "Window opacity 90%");

    contextAt({100, 100});
    choose("Click-through");
    EXPECT_TRUE(view.menu()) << "an entry the window cannot do ignores clicks";
    EXPECT_FALSE(modes.isOn(WindowMode::ClickThrough));

    const auto tipAt = [&](const QString& label) {
        const QList<MenuEntry> entries = view.menu()->entries();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const MenuEntry& e) { return e.label == label; });
        const QPoint at = view.menu()->entryRects()[found - entries.begin()].center().toPoint();
        QHelpEvent event(QEvent::ToolTip, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt("Always on top"), QString()) << "an entry that can be chosen has no tip";
    EXPECT_EQ(tipAt("Click-through"), "no tray here");
    tipAt("Select all");
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        << "the tip goes over an entry that can be chosen";
}

TEST_F(Board, ReportsItsSizeAndThePointer)
{
    view.resize(700, 500);
    view.show();
    EXPECT_EQ(workspace.viewport(), (Viewport{700, 500})) << "reported when first shown";
    view.resize(640, 480);
    EXPECT_EQ(workspace.viewport(), (Viewport{640, 480}));
    doc->setView({10, 20, 2});
    mouse(QEvent::MouseMove, {110, 220});
    ASSERT_TRUE(workspace.pointer());
    EXPECT_EQ(*workspace.pointer(), QPointF(50, 100));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(workspace.pointer());
}

// Pixel checks on what the board draws.
struct BoardPixels : Board
{
    QImage grab()
    {
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        return image;
    }
};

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

QByteArray solidPng(QColor colour)
{
    QImage image(10, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(BoardPixels, OutlineMeetsTheImagesPixelsAtFractionalZooms)
{
    const QColor accent = Palette::instance().color(PaletteRole::Accent);
    const QColor red(255, 0, 0);
    const Asset solid = makeAsset({solidPng(red), "image/png"}, 10, 6);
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
        EXPECT_EQ(lines, onItem ? 4 : 2);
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
