#include "board/board_fixture.h"
#include "board/test_images.h"
#include "drawing/palette.h"
#include "support/fake_window_modes.h"
#include "ui/board/board_view.h"
#include "ui/board/colour_sample.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// An 800 x 600 board at zoom 1 with a red image at (100, 100) and a blue one at (300, 100), both
// 40 pixels square and decoded; the blue one selected.
struct Picking : BoardFixture
{
    const Asset red = makeAsset({solidPng(QColor(255, 0, 0), QSize(40, 40)), "image/png"}, 40, 40);
    const Asset blue = makeAsset({solidPng(QColor(0, 0, 255), QSize(40, 40)), "image/png"}, 40, 40);

    void SetUp() override
    {
        doc->addAsset(red);
        doc->addAsset(blue);
        doc->setItems({Item{"r", red.id(), 0, 0, 40, 40}, Item{"b", blue.id(), 200, 0, 40, 40}});
        doc->select({"b"});
        doc->setView({100, 100, 1});
        for (const Asset& asset : {red, blue}) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !cache.image(asset.url(), QSizeF(40, 40)).image.isNull(); }, 5000));
        }
        QGuiApplication::clipboard()->setText("before");
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, at, button);
        mouse(QEvent::MouseButtonRelease, at, button);
    }

    // The device pixel that holds a point of the board.
    QPoint devicePixel(QPointF point) const
    {
        const qreal ratio = view.devicePixelRatioF();
        return QPoint(int(std::floor(point.x() * ratio)), int(std::floor(point.y() * ratio)));
    }

    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
};

TEST_F(Picking, AClickCopiesTheCodeOfThePixelDrawnThereAndEndsPicking)
{
    view.startPicking();
    ASSERT_TRUE(view.picking());
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    mouse(QEvent::MouseMove, {120, 120});
    ASSERT_TRUE(view.loupe().isVisibleTo(&view));
    EXPECT_EQ(view.loupe().sample().centre, QColor(255, 0, 0));
    EXPECT_EQ(view.loupe().sample().pixels.size(), QSize(ColourSample::SPAN, ColourSample::SPAN));

    click({120, 120});
    EXPECT_EQ(clipboard(), "#ff0000");
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("text/plain"));
    EXPECT_EQ(workspace.notice(), "Copied #ff0000");
    EXPECT_FALSE(view.picking());
    EXPECT_FALSE(view.loupe().isVisibleTo(&view));
    EXPECT_NE(view.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(doc->selection(), Selection({"b"})) << "the click selected nothing";
    EXPECT_EQ(doc->items().front().x, 0) << "nor moved anything";

    // A second click is the board's again: it selects the red image.
    click({120, 120});
    EXPECT_EQ(doc->selection(), Selection({"r"}));
}

TEST_F(Picking, WhatIsPickedIsWhatTheBoardShows)
{
    // A third image half a pixel off the grid, whose left edge falls inside a screen pixel and
    // so is drawn on a device pixel that the screen pixel alone does not tell.
    ItemList items = doc->items();
    items.append(Item{"t", red.id(), 0.5, 100, 40, 40});
    doc->setItems(items);
    const QImage shown = grab();
    const Palette& palette = Palette::instance();
    const struct
    {
        QPointF at;
        const char* what;
    } cases[] = {
        {{320.5, 120.5}, "the blue image"},
        {{500, 400}, "the empty board"},
        // The selection's outline is 2 px outside the box, 2 px wide.
        {{296.5, 120.5}, "the outline"},
        {{140.5, 145.5}, "the shadow"},
        {{139.9, 139.9}, "the red image's last pixel"},
        {{100.25, 220.5}, "left of the third image's edge"},
        {{100.75, 220.5}, "right of the third image's edge"},
    };
    for (const auto& c : cases) {
        const QColor expected = shown.pixelColor(devicePixel(c.at));
        EXPECT_EQ(sampleAround(view, c.at).centre, expected) << c.what;
        QGuiApplication::clipboard()->setText("before");
        view.startPicking();
        click(c.at);
        EXPECT_EQ(clipboard(), colourCode(expected)) << c.what;
    }
    // Across the blue image's handle, drawn smooth, every device pixel on its own: on a screen of
    // more than one device pixel to the pixel, the halves of a pixel differ.
    for (double x = 294; x < 306; x += 0.5) {
        for (const double y : {99.25, 99.75, 100.25, 100.75}) {
            EXPECT_EQ(sampleAround(view, {x, y}).centre, shown.pixelColor(devicePixel({x, y})))
                << x << ", " << y;
        }
    }
    EXPECT_EQ(shown.pixelColor(devicePixel({500, 400})), palette.color(PaletteRole::Board));
    EXPECT_EQ(shown.pixelColor(devicePixel({320, 120})), QColor(0, 0, 255));
    EXPECT_EQ(sampleAround(view, {800, 10}).pixels, QImage()) << "off the board: no sample";

    // Around the red image's corner the loupe holds red up and left of the middle only.
    const ColourSample corner = sampleAround(view, {139.5, 139.5});
    EXPECT_EQ(corner.pixels.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_NE(corner.pixels.pixelColor(ColourSample::SPAN - 1, ColourSample::SPAN - 1),
              QColor(255, 0, 0));
}

TEST_F(Picking, EscapeLeavesWithoutCopyingAndPressesDoNothingElse)
{
    view.startPicking();
    mouse(QEvent::MouseMove, {500, 400});
    // Neither the middle button nor the primary one pans; the secondary one opens no menu.
    mouse(QEvent::MouseButtonPress, {500, 400}, Qt::MiddleButton);
    mouse(QEvent::MouseMove, {560, 420});
    mouse(QEvent::MouseButtonRelease, {560, 420}, Qt::MiddleButton);
    EXPECT_EQ(doc->view(), (View{100, 100, 1}));
    click({500, 400}, Qt::RightButton);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(320, 120),
                              view.mapToGlobal(QPoint(320, 120)));
    QApplication::sendEvent(&view, &request);
    EXPECT_FALSE(view.menu());
    EXPECT_TRUE(view.picking());
    EXPECT_EQ(clipboard(), "before");

    // The wheel zooms as ever, and once the board has painted that, the loupe shows what is
    // under the pointer now (the red image comes in from the left), not what was.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    mouse(QEvent::MouseMove, {150, 120});
    const auto around = [&] { return sampleAround(view, {150, 120}).pixels; };
    const QImage before = view.loupe().sample().pixels;
    EXPECT_EQ(before, around());
    QWheelEvent wheel({150, 120}, view.mapToGlobal(QPointF(150, 120)), QPoint(), QPoint(0, -480),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_LT(doc->view().zoom, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.loupe().sample().pixels != before; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.loupe().sample().pixels == around(); }, 5000));

    EXPECT_TRUE(view.stopPicking());
    EXPECT_FALSE(view.stopPicking()) << "it was left already";
    EXPECT_FALSE(view.loupe().isVisibleTo(&view));
    EXPECT_EQ(clipboard(), "before");
    EXPECT_EQ(doc->selection(), Selection({"b"}));
    EXPECT_EQ(workspace.notice(), QString());
}

TEST_F(Picking, TheBackgroundMenuStartsItAndItStartsOnlyWhereItCan)
{
    FakeWindowModes modes;
    host.modes = &modes;
    mouse(QEvent::MouseButtonPress, {500, 400}, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {500, 400}, Qt::RightButton);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(500, 400),
                              view.mapToGlobal(QPoint(500, 400)));
    QApplication::sendEvent(&view, &request);
    ASSERT_TRUE(view.menu());
    const QList<MenuEntry> entries = view.menu()->entries();
    qsizetype pick = 0;
    while (pick < entries.size() && entries[pick].label != "Pick colour")
        ++pick;
    ASSERT_EQ(pick, 4) << "after the board's three entries and a separator";
    EXPECT_EQ(entries[pick].shortcut, "I");
    const QPointF at = view.menu()->entryRects()[pick].center();
    click(at);
    EXPECT_FALSE(view.menu());
    EXPECT_TRUE(view.picking());
    view.stopPicking();

    // Not in the middle of a gesture, nor with no document.
    mouse(QEvent::MouseButtonPress, {500, 400});
    view.startPicking();
    EXPECT_FALSE(view.picking());
    mouse(QEvent::MouseButtonRelease, {500, 400});
    view.startPicking();
    view.setDoc(nullptr);
    EXPECT_FALSE(view.picking());
    view.startPicking();
    EXPECT_FALSE(view.picking());
}

} // namespace
