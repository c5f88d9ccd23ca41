/*
 * Checks the frames computed for a board by drawing nothing: each item's box is projected through
 * the returned view, and the pixel bounds are compared with the returned picture size. A table of
 * boards and framing modes runs through one set of margin checks. The later tests pin thumbnail
 * limits, the shape given to an empty board, and the sizes and distances that are refused with an
 * AppError.
 */
#include "drawing/screen_box.h"
#include "model/app_error.h"
#include "tool/board_frame.h"

#include <gtest/gtest.h>

namespace {

struct Bounds
{
    // Inverted limits, so the first item replaces all four; with no items they stay inverted.
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
};

// Where the items land in the picture, on whole pixels as the board draws them.
Bounds drawnBounds(const ItemList& items, const View& view)
{
    Bounds bounds;
    for (const Item& item : items) {
        const QRectF box = onWholePixels(screenRect(item, view));
        bounds.left = std::min(bounds.left, box.left());
        bounds.top = std::min(bounds.top, box.top());
        bounds.right = std::max(bounds.right, box.right());
        bounds.bottom = std::max(bounds.bottom, box.bottom());
    }
    return bounds;
}

TEST(BoardFrame, PutsEveryItemInsideWithAMarginAllRound)
{
    // Negative coordinates, a tiny item far below its neighbours, and a single unit far from the
    // origin.
    const QList<ItemList> boards = {
        {{"a", "x", -500, -300, 200, 100}},
        {{"a", "x", 0, 0, 600, 400}, {"b", "x", 650, 0, 600, 400}, {"c", "x", 0, 3000, 10, 10}},
        {{"a", "x", 1e6, 1e6, 1, 1}},
    };
    struct Mode
    {
        const char* name;
        std::function<BoardFrame(const ItemList&)> frame;
        // The length the margin is a fortieth of, given the items' box in board units.
        std::function<double(QSizeF)> measure;
    };
    // Ignores the items' box: width and thumbnail margins follow the requested pixels, even if a
    // thumbnail comes out smaller.
    const auto width = [](int pixels) { return [pixels](QSizeF) { return double(pixels); }; };
    // Takes the longer side after scaling, so a 200 by 100 board at scale 3 measures 600 and gets
    // a margin of 15.
    const auto scaled = [](double scale) {
        return [scale](QSizeF box) { return std::max(box.width(), box.height()) * scale; };
    };
    const QList<Mode> modes = {
        {"width 64", [](const ItemList& items) { return frameForWidth(items, 64); }, width(64)},
        {"width 2000", [](const ItemList& items) { return frameForWidth(items, 2000); },
         width(2000)},
        {"scale 0.01", [](const ItemList& items) { return frameForScale(items, 0.01); },
         scaled(0.01)},
        {"scale 3", [](const ItemList& items) { return frameForScale(items, 3); }, scaled(3)},
        {"thumbnail 16", [](const ItemList& items) { return frameForThumbnail(items, 16); },
         width(16)},
        {"thumbnail 256", [](const ItemList& items) { return frameForThumbnail(items, 256); },
         width(256)},
    };
    for (qsizetype b = 0; b < boards.size(); ++b) {
        for (const Mode& mode : modes) {
            const BoardFrame frame = mode.frame(boards[b]);
            const Bounds drawn = drawnBounds(boards[b], frame.view);
            // The default view gives the box in board units, which the scale modes need to work
            // out their margin.
            const Bounds world = drawnBounds(boards[b], View{});
            const QSizeF box(world.right - world.left, world.bottom - world.top);
            // Rounded to whole pixels: width 2000 gives 50, thumbnail 256 gives 6 (from 6.4), and
            // thumbnail 16 gives 0.
            const int margin = int(std::lround(mode.measure(box) / 40));
            const std::string name = mode.name + std::string(" board ") + std::to_string(b);
            // Give or take a pixel of rounding.
            EXPECT_NEAR(drawn.left, margin, 1) << name;
            EXPECT_NEAR(drawn.top, margin, 1) << name;
            // Not implied by the tolerance above: with a margin of 0 it would accept -1, an item
            // cut off at the edge.
            EXPECT_GE(drawn.left, 0) << name;
            EXPECT_GE(drawn.top, 0) << name;
            EXPECT_LE(drawn.right, frame.size.width() - margin + 1) << name;
            EXPECT_LE(drawn.bottom, frame.size.height() - margin + 1) << name;
            // One side is enough, since a board's proportions can leave room along the other.
            EXPECT_TRUE(std::abs(drawn.right - (frame.size.width() - margin)) <= 1 ||
                        std::abs(drawn.bottom - (frame.size.height() - margin)) <= 1)
                << name << ": the board fills the picture one way";
        }
        // The requested width and zoom must come back exactly, without the pixel of tolerance the
        // margins get.
        EXPECT_EQ(frameForWidth(boards[b], 2000).size.width(), 2000);
        EXPECT_EQ(frameForScale(boards[b], 3).view.zoom, 3);
    }
}

TEST(BoardFrame, AThumbnailFitsItsSizeAndIsNeverLargerThanTheBoard)
{
    const ItemList wide{{"a", "x", 0, 0, 4000, 1000}};
    const ItemList tall{{"a", "x", 0, 0, 1000, 4000}};
    const ItemList small{{"a", "x", 0, 0, 60, 40}};
    EXPECT_EQ(frameForThumbnail(wide, 256).size.width(), 256);
    EXPECT_LE(frameForThumbnail(wide, 256).size.height(), 256);
    EXPECT_EQ(frameForThumbnail(tall, 256).size.height(), 256);
    EXPECT_LE(frameForThumbnail(tall, 256).size.width(), 256);
    const BoardFrame smallFrame = frameForThumbnail(small, 256);
    // The board already fits in 256, so it is not enlarged to fill it.
    EXPECT_EQ(smallFrame.view.zoom, 1);
    EXPECT_LT(smallFrame.size.width(), 256);
}

TEST(BoardFrame, AnEmptyBoardIsDrawnInTheWindowsShape)
{
    EXPECT_EQ(frameForWidth({}, 640).size, QSize(640, 400));
    // With no items to measure, the scale applies to a fixed 1280 by 800, halved here.
    EXPECT_EQ(frameForScale({}, 0.5).size, QSize(640, 400));
    EXPECT_EQ(frameForThumbnail({}, 128).size, QSize(128, 80));
}

TEST(BoardFrame, RefusesPicturesBeyondTheLimitsAndBoardsBeyondMeasure)
{
    const ItemList board{{"a", "x", 0, 0, 1000, 1000}};
    // The margins count towards the limit: 7,500 pixels of board plus 188 on each side.
    EXPECT_NO_THROW(frameForScale(board, 7.5));        // 7,876 x 7,876
    EXPECT_THROW(frameForScale(board, 8.2), AppError); // 8,610 x 8,610: more than 64 million
    EXPECT_THROW(frameForScale(board, 1e300), AppError);
    const ItemList thin{{"a", "x", 0, 0, 1000, 1}};
    // Only about 870 pixels high, so the area is far below the limit and the side's length alone
    // is refused.
    EXPECT_THROW(frameForScale(thin, 17), AppError); // 17,850 pixels wide
    const ItemList tall{{"a", "x", 0, 0, 1, 1e6}};
    // Fitting one unit across some 94 pixels makes the height tens of millions of pixels.
    EXPECT_THROW(frameForWidth(tall, 100), AppError);
    // Each coordinate fits in a double, but the distance between them, 3e308, overflows to
    // infinity.
    const ItemList farApart{{"a", "x", -1.5e308, 0, 10, 10}, {"b", "x", 1.5e308, 0, 10, 10}};
    // Caught by hand rather than with EXPECT_THROW, so that the message can be compared too.
    try {
        frameForWidth(farApart, 100);
        ADD_FAILURE() << "a board wider than a double reaches was framed";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "The board reaches too far to be drawn.");
    }
}

} // namespace
