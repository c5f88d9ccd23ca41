#include "drawing/palette.h"
#include "support/fake_bridge.h"
#include "tool/board_frame.h"
#include "tool/board_picture.h"
#include "tool/draw_test_support.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QTest>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Pixels where two pictures differ by more than `tolerance` in a channel, leaving out those where
// `skip` is not the board's colour.
QList<QPoint> differences(const QImage& a, const QImage& b, const QImage& skip, QRgb board,
                          int tolerance)
{
    QList<QPoint> found;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (skip.pixel(x, y) != board)
                continue;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                found.append({x, y});
        }
    }
    return found;
}

qsizetype pixelsNotOf(const QImage& image, QRgb colour)
{
    qsizetype count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != colour;
    }
    return count;
}

// A board in the window, and the project file it is saved as.
struct RenderBoard : ToolTest
{
    FakeBridge host;
    Workspace workspace{host};
    ImageCache cache{64 * 1024 * 1024};
    BoardView view{workspace, cache};
    Doc* doc = workspace.newDoc();

    ~RenderBoard() override { Palette::instance().setScheme(Scheme::Dark); }

    // Images at several levels (a PNG twice at two sizes, a JPEG decoded reduced), overlapping
    // items and an image that does not decode.
    QString saveMixedBoard()
    {
        const QString png =
            addImage(*doc, encodedImage(gradient(400, 300), "PNG"), "image/png", {400, 300});
        const QString jpeg =
            addImage(*doc, encodedImage(gradient(640, 480), "JPG"), "image/jpeg", {640, 480});
        const QString broken = addImage(*doc, "not an image", "image/png", {100, 100});
        doc->setItems({
            {"a", png, 0, 0, 400, 300},
            {"b", jpeg, 300, 200, 320, 240},
            {"c", png, 700, 20, 50, 40},
            {"d", broken, 100, 400, 150, 100},
            {"e", jpeg, 520, 470, 160, 120},
        });
        return put("board.olvarent", encodeProject(*doc));
    }

    QImage grab()
    {
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        return image;
    }

    // Renders the saved board at `width` in the scheme's colours and gives the pixels where the
    // window's drawing of the same view, once every image is final, still differs from it, leaving
    // out the window's grid.
    QList<QPoint> differencesFromTheWindow(const QString& file, int width, Scheme scheme)
    {
        const char* theme = scheme == Scheme::Dark ? "dark" : "light";
        const QString out = path(QStringLiteral("board.png"));
        const ToolRun result =
            run({"render", file, out, "--width", QString::number(width), "--theme", theme});
        EXPECT_EQ(result.status, TOOL_OK) << result.err;
        const QImage picture = QImage(out).convertToFormat(QImage::Format_RGB32);
        const BoardFrame frame = frameForWidth(doc->items(), width);
        EXPECT_EQ(picture.size(), frame.size);

        Palette::instance().setScheme(scheme);
        const QRgb board = Palette::instance().color(PaletteRole::Board).rgb();
        view.resize(frame.size);
        // The grid alone: the same view with its one item far away.
        Doc* empty = workspace.newDoc();
        empty->setItems({{"far", "none", 1e7, 1e7, 1, 1}});
        empty->setView(frame.view);
        view.setDoc(empty);
        const QImage grid = grab();
        // The comparison covers the board, not just a few pixels between grid dots.
        EXPECT_LT(pixelsNotOf(grid, board), grid.width() * grid.height() / 10) << theme;
        doc->setView(frame.view);
        view.setDoc(doc);

        QList<QPoint> differing;
        // The window shows every image at its final level once its decodes and smooth copies
        // have arrived.
        (void)QTest::qWaitFor(
            [&] {
                differing = differences(grab(), picture, grid, board, 2);
                return differing.isEmpty();
            },
            10000);
        return differing;
    }
};

std::string described(const QList<QPoint>& points)
{
    if (points.isEmpty())
        return "no pixel differs";
    return std::to_string(points.size()) + " pixels differ, the first at " +
           std::to_string(points[0].x()) + ", " + std::to_string(points[0].y());
}

TEST_F(RenderBoard, IsTheWindowsOwnDrawingOfTheSameBoardWithoutItsGrid)
{
    const QString file = saveMixedBoard();
    for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
        const QList<QPoint> differing = differencesFromTheWindow(file, 500, scheme);
        EXPECT_TRUE(differing.isEmpty()) << int(scheme) << ": " << described(differing);
        EXPECT_EQ(QImage(path("board.png")).pixel(3, 3),
                  Palette::instance().color(PaletteRole::Board).rgb());
    }
}

TEST_F(RenderBoard, TheTransparentPartsOfAnImageShowTheBoardAndNoShadow)
{
    // Transparent on the left, red on the right.
    QImage half(200, 100, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    for (int y = 0; y < half.height(); ++y) {
        for (int x = half.width() / 2; x < half.width(); ++x)
            half.setPixel(x, y, qRgb(255, 0, 0));
    }
    const QString png = addImage(*doc, encodedImage(half, "PNG"), "image/png", half.size());
    // A shadow made for its size, one of a long thin box and one put together from pieces.
    doc->setItems({{"large", png, 0, 0, 200, 100},
                   {"small", png, 250, 0, 40, 20},
                   {"thin", png, 250, 50, 30, 200}});
    const QString file = put("board.olvarent", encodeProject(*doc));
    const QString out = path(QStringLiteral("board.png"));
    const ToolRun result = run({"render", file, out, "--width", "300"});
    ASSERT_EQ(result.status, TOOL_OK) << result.err;
    const QImage picture(out);
    const BoardFrame frame = frameForWidth(doc->items(), 300);
    const QRgb board = Palette::instance().color(PaletteRole::Board).rgb();
    for (const Item& item : doc->items()) {
        const QRectF box = QRectF(item.x, item.y, item.w, item.h);
        const auto at = [&](double fx, double fy) {
            const QPointF point(box.left() + fx * box.width(), box.top() + fy * box.height());
            return picture.pixel(
                (point * frame.view.zoom + QPointF(frame.view.x, frame.view.y)).toPoint());
        };
        for (const double fx : {0.05, 0.25, 0.45}) {
            for (const double fy : {0.1, 0.5, 0.9})
                EXPECT_EQ(at(fx, fy), board) << item.id.toStdString() << " at " << fx << ", " << fy;
        }
        EXPECT_EQ(at(0.75, 0.5), qRgb(255, 0, 0)) << item.id.toStdString();
        // The shadow is still cast below the box.
        const QPoint below = (QPointF(box.center().x(), box.bottom()) * frame.view.zoom +
                              QPointF(frame.view.x, frame.view.y + 3))
                                 .toPoint();
        EXPECT_NE(picture.pixel(below), board) << item.id.toStdString();
    }
}

TEST_F(RenderBoard, APaletteImageWithPartialTransparencyIsDrawnAsTheWindowDrawsIt)
{
    // Opaque red, half-transparent blue and transparent stripes, stored with a palette and its
    // transparency chunk.
    QImage palette(400, 400, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128), qRgba(0, 255, 0, 0)});
    for (int y = 0; y < palette.height(); ++y) {
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, uint(x * 3 / palette.width()));
    }
    const QByteArray bytes = encodedImage(palette, "PNG");
    ASSERT_TRUE(bytes.contains("tRNS"));
    const QString png = addImage(*doc, bytes, "image/png", palette.size());
    doc->setItems({{"a", png, 0, 0, 400, 400}, {"b", png, 450, 0, 100, 100}});
    const QString file = put("board.olvarent", encodeProject(*doc));
    // Shown at a half, a quarter and a tenth of its size, and smaller.
    for (const int width : {300, 160, 60, 25}) {
        const QList<QPoint> differing = differencesFromTheWindow(file, width, Scheme::Dark);
        EXPECT_TRUE(differing.isEmpty()) << width << ": " << described(differing);
    }
}

TEST_F(RenderBoard, ItemsThinnerThanAPixelShowAsOneAsTheWindowShowsThem)
{
    const QString png =
        addImage(*doc, encodedImage(gradient(64, 64), "PNG"), "image/png", {64, 64});
    const QString red = addImage(*doc, solidImage(8, 8, Qt::red, "PNG"), "image/png", {8, 8});
    // At 0.4 pixels per unit, 8 pixels in: a speck, a thin line, a thin bar, a tiny item that
    // falls on one whole pixel though it is 1.4 across, and one item of a few pixels.
    doc->setItems({{"back", png, 0, 0, 400, 400},
                   {"speck", red, 600, 100, 1, 1},
                   {"line", red, 650, 0, 1, 400},
                   {"bar", red, 0, 500, 700, 1.2},
                   {"small", red, 650, 450, 3.5, 3.5},
                   {"few", red, 700, 300, 10, 10}});
    const QString file = put("board.olvarent", encodeProject(*doc));
    const BoardFrame frame = frameForWidth(doc->items(), 300);
    ASSERT_EQ(frame.view, (View{8, 8, 0.4}));
    const QList<QPoint> differing = differencesFromTheWindow(file, 300, Scheme::Dark);
    EXPECT_TRUE(differing.isEmpty()) << described(differing);
    const QImage picture(path("board.png"));
    const QRgb shown = qRgb(255, 0, 0);
    EXPECT_EQ(picture.pixel(248, 48), shown) << "speck";
    for (const int y : {10, 80, 160})
        EXPECT_EQ(picture.pixel(268, y), shown) << "line at " << y;
    for (const int x : {20, 100, 280})
        EXPECT_EQ(picture.pixel(x, 208), shown) << "bar at " << x;
    EXPECT_EQ(picture.pixel(268, 188), shown) << "small";
}

TEST_F(RenderBoard, ImagesTurnedMirroredCroppedFadedOrGreyAreDrawnAsTheWindowDrawsThem)
{
    const QString png =
        addImage(*doc, encodedImage(gradient(240, 160), "PNG"), "image/png", {240, 160});
    const QString other =
        addImage(*doc, encodedImage(gradient(160, 160), "PNG"), "image/png", {160, 160});
    const Item plain{"i", png, 20, 30, 120, 80};
    const struct
    {
        const char* name;
        std::function<void(Item&)> change;
    } cases[] = {
        {"turned 90 degrees", [](Item& i) { i.rotation = 90; }},
        {"turned 30 degrees", [](Item& i) { i.rotation = 30; }},
        {"mirrored horizontally", [](Item& i) { i.flipX = true; }},
        {"mirrored vertically", [](Item& i) { i.flipY = true; }},
        {"cropped", [](Item& i) { i.cropX = 0.1, i.cropY = 0.2, i.cropW = 0.6, i.cropH = 0.5; }},
        {"cropped and mirrored", [](Item& i) { i.cropX = 0.5, i.cropW = 0.5, i.flipX = true; }},
        {"faded", [](Item& i) { i.opacity = 0.6; }},
        {"grey", [](Item& i) { i.grey = true; }},
        {"grey and faded", [](Item& i) { i.grey = true, i.opacity = 0.3; }},
        {"turned 15 degrees, cropped, mirrored, grey and faded",
         [](Item& i) {
             i.rotation = 15, i.cropX = 0.1, i.cropY = 0.1, i.cropW = 0.8, i.cropH = 0.8;
             i.flipY = true, i.grey = true, i.opacity = 0.6;
         }},
    };
    // Widths at which the window draws from smooth copies at the items' size on screen (zoom
    // below 3) and from the levels themselves (above).
    // Two specks hold the frame where it is, whatever a turn does to the item's bounds.
    const Item corner{"corner", other, 0, 0, 1, 1};
    const Item farCorner{"far corner", other, 180, 170, 1, 1};
    const Item under{"under", other, 60, 60, 100, 100};
    // The same image at the same size as it is, beside the changed one.
    const Item beside{"beside", png, 150, 120, 120, 80};
    for (const int width : {180, 800}) {
        doc->setItems({corner, farCorner, under, beside, plain});
        const QString file = put("plain.olvarent", encodeProject(*doc));
        EXPECT_TRUE(differencesFromTheWindow(file, width, Scheme::Dark).isEmpty()) << width;
        const QImage unchanged(path("board.png"));
        for (const auto& c : cases) {
            Item item = plain;
            c.change(item);
            doc->setItems({corner, farCorner, under, beside, item});
            const QString changed = put("changed.olvarent", encodeProject(*doc));
            // Within the two levels by which the window's and the tool's decodes of one image may
            // differ, as for the unchanged board.
            const QList<QPoint> differing = differencesFromTheWindow(changed, width, Scheme::Dark);
            EXPECT_TRUE(differing.isEmpty())
                << c.name << " at " << width << ": " << described(differing);
            const QImage picture(path("board.png"));
            ASSERT_EQ(picture.size(), unchanged.size()) << c.name;
            EXPECT_NE(picture, unchanged) << c.name << " at " << width << " shows no change";
        }
    }
}

TEST_F(RenderBoard, DrawingInRunsOfItemsGivesTheSamePicture)
{
    const QString file = saveMixedBoard();
    IndexedProject project(file);
    const BoardFrame frame = frameForWidth(doc->items(), 400);
    const QImage whole = drawBoardPicture(project, {frame, false, std::nullopt});
    // A budget that no image fits in: every item is a run of its own.
    const QImage runs = drawBoardPicture(project, {frame, false, std::nullopt, 1});
    ASSERT_EQ(whole.size(), runs.size());
    int most = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = whole.pixel(x, y), b = runs.pixel(x, y);
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))});
        }
    }
    // A run that shows an image only small decodes it straight to that size instead of halving a
    // finer level: a few steps of difference, where a missing or misplaced item differs by far
    // more.
    EXPECT_LE(most, 16);
    // The images are there: the first item's middle is not the board's colour.
    const QPointF middle =
        QPointF(200, 150) * frame.view.zoom + QPointF(frame.view.x, frame.view.y);
    EXPECT_NE(whole.pixel(middle.toPoint()), Palette::instance().color(PaletteRole::Board).rgb());
}

TEST_F(RenderBoard, OptionsSetTheSizeTheColoursAndTheBackground)
{
    const QString file = saveMixedBoard();
    const QString out = path(QStringLiteral("options.png"));
    const QColor dark = Palette::color(PaletteRole::Board, Scheme::Dark);
    const QColor light = Palette::color(PaletteRole::Board, Scheme::Light);
    struct Case
    {
        QStringList options;
        QSize size;
        QColor corner;
    };
    const QList<Case> cases = {
        {{}, frameForWidth(doc->items(), 2000).size, dark},
        {{"--width", "321"}, frameForWidth(doc->items(), 321).size, dark},
        {{"--width=640", "--theme", "light"}, frameForWidth(doc->items(), 640).size, light},
        {{"--scale", "0.25"}, frameForScale(doc->items(), 0.25).size, dark},
        {{"--theme=dark", "--transparent", "--scale=1"},
         frameForScale(doc->items(), 1).size,
         Qt::transparent},
    };
    for (const Case& c : cases) {
        const ToolRun result = run(QStringList{"render", file, out} + c.options);
        ASSERT_EQ(result.status, TOOL_OK) << c.options.join(' ').toStdString() << result.err;
        const QImage picture(out);
        EXPECT_EQ(picture.size(), c.size) << c.options.join(' ').toStdString();
        EXPECT_EQ(picture.pixelColor(0, 0), c.corner) << c.options.join(' ').toStdString();
    }
}

TEST_F(RenderBoard, AJpegNameGetsAJpegOfTheSamePictureOnTheBoardsColour)
{
    const QString file = saveMixedBoard();
    const QString png = path(QStringLiteral("board.png"));
    ASSERT_EQ(run({"render", file, png, "--width", "400"}).status, TOOL_OK);
    const QImage expected = QImage(png).convertToFormat(QImage::Format_RGB32);
    for (const QString& name : {QStringLiteral("board.jpg"), QStringLiteral("BOARD.JPEG")}) {
        const QString out = path(name);
        const ToolRun result = run({"render", file, out, "--width", "400"});
        ASSERT_EQ(result.status, TOOL_OK) << result.err;
        EXPECT_TRUE(contents(out).startsWith("\xff\xd8\xff")) << name.toStdString();
        const QImage picture = QImage(out, "JPEG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), expected.size()) << name.toStdString();
        // The same picture, through a compression that keeps it close (the mixed board's
        // gradients change in every pixel, the hardest case for it); a picture on another
        // background or with an item missing or moved differs by tens of steps.
        qint64 total = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb a = picture.pixel(x, y), b = expected.pixel(x, y);
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b));
            }
        }
        EXPECT_LT(double(total) / (3.0 * picture.width() * picture.height()), 6.0)
            << name.toStdString();
        const QColor corner = picture.pixelColor(1, 1);
        const QColor board = Palette::instance().color(PaletteRole::Board);
        EXPECT_LE(std::abs(corner.red() - board.red()) + std::abs(corner.blue() - board.blue()), 4)
            << name.toStdString();
    }
}

TEST_F(RenderBoard, APictureBeyondTheLimitsIsRefusedWithItsSize)
{
    const QString file = saveMixedBoard();
    const QString out = path(QStringLiteral("huge.png"));
    const ToolRun result = run({"render", file, out, "--scale", "100"});
    EXPECT_EQ(result.status, TOOL_FAILED);
    // The items reach 750 x 590 board units; the margin is a fortieth of the longest side drawn.
    EXPECT_EQ(result.err, failure(file, "The picture would be 75820 x 59820 pixels; it may have at "
                                        "most 16384 pixels a side and 64 million pixels."));
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
