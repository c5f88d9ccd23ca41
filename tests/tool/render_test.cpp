#include "support/fake_bridge.h"
#include "tool/board_frame.h"
#include "tool/board_picture.h"
#include "tool/draw_test_support.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "ui/board/palette.h"
#include "workspace/workspace.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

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
};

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

TEST_F(RenderBoard, IsTheWindowsOwnDrawingOfTheSameBoardWithoutItsGrid)
{
    const QString file = saveMixedBoard();
    for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
        const char* theme = scheme == Scheme::Dark ? "dark" : "light";
        const QString out = path(QStringLiteral("board.png"));
        const ToolRun result = run({"render", file, out, "--width", "500", "--theme", theme});
        ASSERT_EQ(result.status, TOOL_OK) << result.err;
        const QImage picture = QImage(out).convertToFormat(QImage::Format_RGB32);
        const BoardFrame frame = frameForWidth(doc->items(), 500);
        ASSERT_EQ(picture.size(), frame.size);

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
        const bool same = QTest::qWaitFor(
            [&] {
                differing = differences(grab(), picture, grid, board, 2);
                return differing.isEmpty();
            },
            10000);
        ASSERT_TRUE(same) << theme << ": " << differing.size() << " pixels differ, the first at "
                          << differing.value(0).x() << ", " << differing.value(0).y();
        EXPECT_EQ(picture.pixel(3, 3), board) << theme;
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
