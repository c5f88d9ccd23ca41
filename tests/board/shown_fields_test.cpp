#include "board/pressed_board.h"
#include "drawing/grey_pixels.h"
#include "drawing/palette.h"

#include <QBuffer>
#include <QTest>

#include <functional>

namespace {

// Quarters of red, green, blue and white, so that a turn, a mirror or a crop shows in which
// colour lies where.
QByteArray quartersPng()
{
    QImage image(40, 40, QImage::Format_RGB32);
    const QRgb quarters[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)},
                                 {qRgb(0, 0, 255), qRgb(255, 255, 255)}};
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, quarters[y / 20][x / 20]);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

QColor over(QColor top, double opacity, QColor below)
{
    const auto mix = [&](int a, int b) {
        return int(std::lround(a * opacity + b * (1 - opacity)));
    };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()),
                  mix(top.blue(), below.blue()));
}

struct ShownFields : Board
{
    QString image;

    ShownFields()
    {
        const Asset asset = makeAsset({quartersPng(), "image/png"}, 40, 40);
        doc->addAsset(asset);
        image = asset.id();
    }
};

TEST_F(ShownFields, TheBoardShowsEachItemsImageTurnedMirroredCroppedFadedAndGreyAsItSays)
{
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255);
    const QColor board = Palette::instance().color(PaletteRole::Board);
    const auto grey = [](QColor c) { return greyColour(c); };
    // Per case the colours that show in the item's top left, top right, bottom left and bottom
    // right quarters on screen.
    const struct
    {
        const char* name;
        std::function<void(Item&)> change;
        QColor quarters[4];
    } cases[] = {
        {"as it is", [](Item&) {}, {red, green, blue, white}},
        {"mirrored horizontally", [](Item& i) { i.flipX = true; }, {green, red, white, blue}},
        {"mirrored vertically", [](Item& i) { i.flipY = true; }, {blue, white, red, green}},
        {"turned 90 degrees", [](Item& i) { i.rotation = 90; }, {blue, red, white, green}},
        {"turned 180 degrees", [](Item& i) { i.rotation = 180; }, {white, blue, green, red}},
        {"its right half",
         [](Item& i) { i.cropX = 0.5, i.cropW = 0.5; },
         {green, green, white, white}},
        {"its bottom half mirrored",
         [](Item& i) { i.cropY = 0.5, i.cropH = 0.5, i.flipX = true; },
         {white, blue, white, blue}},
        {"in grey",
         [](Item& i) { i.grey = true; },
         {grey(red), grey(green), grey(blue), grey(white)}},
        {"at 50 %",
         [](Item& i) { i.opacity = 0.5; },
         {over(red, 0.5, board), over(green, 0.5, board), over(blue, 0.5, board),
          over(white, 0.5, board)}},
        {"turned 270 degrees, mirrored, in grey at 50 %",
         [](Item& i) { i.rotation = 270, i.flipX = true, i.grey = true, i.opacity = 0.5; },
         {over(grey(red), 0.5, board), over(grey(blue), 0.5, board), over(grey(green), 0.5, board),
          over(grey(white), 0.5, board)}},
    };
    // From a smooth copy at its size on screen, and from the level itself.
    for (const double zoom : {1.0, 4.0}) {
        doc->setView({0, 0, zoom});
        for (const auto& c : cases) {
            // 200 x 200 pixels at (100, 100) on screen.
            Item item{"i", image, 100 / zoom, 100 / zoom, 200 / zoom, 200 / zoom};
            c.change(item);
            setItems({item});
            const QPoint at[4] = {{150, 150}, {250, 150}, {150, 250}, {250, 250}};
            const auto shows = [&] {
                const QImage picture = grab();
                for (int q = 0; q < 4; ++q) {
                    if (!near(picture.pixelColor(at[q]), c.quarters[q]))
                        return false;
                }
                return true;
            };
            const bool shown = QTest::qWaitFor(shows, 5000);
            const QImage picture = grab();
            for (int q = 0; q < 4; ++q) {
                EXPECT_TRUE(near(picture.pixelColor(at[q]), c.quarters[q]))
                    << c.name << " at zoom " << zoom << ", quarter " << q << ": "
                    << picture.pixelColor(at[q]).name().toStdString() << " instead of "
                    << c.quarters[q].name().toStdString();
            }
            EXPECT_TRUE(shown) << c.name;
        }
    }
}

TEST_F(ShownFields, ATurnedItemAndItsShadowFollowItsFrameNotItsBounds)
{
    const QColor board = Palette::instance().color(PaletteRole::Board);
    // A square of 200 turned by 45 degrees about (200, 200): a diamond whose bounds reach from
    // 58.6 to 341.4 each way.
    setItems({Item{"i", image, 100, 100, 200, 200, 45}});
    // Its top corner shows red, its bottom corner white: the frame is turned, not its bounds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(grab().pixelColor(200, 70), Qt::red); }, 5000));
    const QImage picture = grab();
    EXPECT_TRUE(near(picture.pixelColor(200, 330), Qt::white));
    // The corners of the bounds lie far from the diamond: neither image nor shadow there (the
    // points lie between the grid's dots, as those below do).
    for (const QPoint corner : {QPoint(70, 70), QPoint(330, 70), QPoint(70, 330), QPoint(330, 330)})
        EXPECT_EQ(picture.pixelColor(corner), board) << corner.x() << "," << corner.y();
    // 2.5 px out from the middles of its lower right and upper left edges: the shadow, cast 2 px
    // down the screen, is darker below than above.
    const int below = picture.pixelColor(256, 288).lightness();
    const int above = picture.pixelColor(128, 126).lightness();
    EXPECT_LT(below, board.lightness() - 5);
    EXPECT_LT(below, above - 4);
}

TEST_F(ShownFields, ATinyItemShowsItsShownPartsColourInGreyAndFaded)
{
    const QColor board = Palette::instance().color(PaletteRole::Board);
    // A speck of the image's right half (green over white), turned, in grey at 50 %.
    Item speck{"speck", image, 400, 300, 1, 1, 30};
    speck.cropX = 0.5, speck.cropW = 0.5, speck.grey = true, speck.opacity = 0.5;
    setItems({speck});
    const QColor average = greyColour(QColor(128, 255, 128));
    const QColor expected = over(average, 0.5, board);
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(grab().pixelColor(400, 300), expected); }, 5000))
        << grab().pixelColor(400, 300).name().toStdString() << " instead of "
        << expected.name().toStdString();
}

} // namespace
