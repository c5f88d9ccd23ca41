#include "board/board_fixture.h"
#include "board/test_images.h"
#include "drawing/palette.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A board view of 800 x 600 over a workspace with one project.
struct CulledBoard : BoardFixture
{};

// The board paints only the items near what it paints. Whatever part of the board is painted
// alone (a strip a pan brings into view, an image's boxes), it looks exactly as in a paint of the
// whole board: shadows, outlines and handles of items just outside the part reach into it.
TEST_F(CulledBoard, EveryPartPaintedAloneLooksAsInAPaintOfTheWhole)
{
    ItemList items;
    for (int i = 0; i < 600; ++i)
        items.append(Item{QString::number(i), QString(), (i % 30) * 27.0, (i / 30) * 31.0, 20, 15});
    items.append(Item{"wide", QString(), -400, 200, 3000, 8});
    items.append(Item{"big", QString(), 300, -300, 500, 900});
    items.append(Item{"speck", QString(), 401, 77, 0.5, 0.5});
    doc->setItems(items);
    doc->select({"wide", "45"});
    const View views[] = {{0.5, 0.25, 1}, {-100.5, 37.25, 1.5}, {300, 200, 0.1}, {40, 30, 4}};
    for (const View& at : views) {
        doc->setView(at);
        const QImage whole = grab();
        for (int y = 0; y < 600; y += 37) {
            for (int x = 0; x < 800; x += 53) {
                const QRect part(x, y, 1 + (x * 7 + y) % 60, 1 + (x + y * 3) % 45);
                QImage painted = whole;
                view.render(&painted, part.topLeft(), QRegion(part));
                ASSERT_EQ(painted, whole) << "view " << at.x << ", " << at.y << ", " << at.zoom
                                          << ", part at " << x << ", " << y;
            }
        }
    }
}

// Items of a pixel or two show their image's average colour, once a small level of it is ready,
// and no shadow; the placeholder's colour until then. Items smaller than a pixel show as one
// pixel, so that a board of specks does not vanish.
TEST_F(CulledBoard, TinyItemsShowTheirImagesAverageColour)
{
    const QColor red(200, 40, 40);
    const Asset photo = makeAsset({solidPng(red, QSize(8, 8)), "image/png"}, 64, 48);
    doc->addAsset(photo);
    doc->setView({0, 0, 0.02});
    // The board without them (one item far off, so that the empty board's hint is not shown).
    doc->setItems({Item{"off", photo.id(), -1e6, -1e6, 64, 48}});
    const QImage blank = grab();
    ItemList items;
    for (int i = 0; i < 12; ++i) {
        const double scale = i % 2 ? 1 : 0.3;
        items.append(Item{QString::number(i), photo.id(), 5000.0 + i * 1500, 5000.0 + i * 900,
                          64 * scale, 48 * scale});
    }
    doc->setItems(items);

    const auto at = [](const Item& item) { return QPoint(int(item.x * 0.02), int(item.y * 0.02)); };
    const QColor placeholder = Palette::instance().color(PaletteRole::GridDot);
    const QImage first = grab();
    for (const Item& item : items)
        EXPECT_EQ(first.pixelColor(at(item)), placeholder) << item.id.toStdString();

    for (const double scale : {1.0, 0.3}) {
        const QSizeF onScreen(64 * 0.02 * scale, 48 * 0.02 * scale);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache.image(photo.url(), onScreen).final; }));
    }
    const QImage shown = grab();
    for (const Item& item : items) {
        EXPECT_EQ(shown.pixelColor(at(item)), red) << item.id.toStdString();
        // Beyond the box's pixel or two, the board as it was.
        for (const QPoint beside : {QPoint(3, 0), QPoint(0, 3), QPoint(4, 4), QPoint(-2, -2)}) {
            const QPoint p = at(item) + beside;
            EXPECT_EQ(shown.pixelColor(p), blank.pixelColor(p)) << item.id.toStdString();
        }
    }
}

} // namespace
