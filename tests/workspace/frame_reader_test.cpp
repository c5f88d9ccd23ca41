/*
 * Checks the playback of animated GIFs through FrameReader: each call to next() gives the
 * following frame, reduced to a level that covers the size asked for, with its delay and the
 * budget reservation for its bytes. Data without at least two frames counts as no animation and
 * yields null images. The GIFs are generated in the tests, so each frame's expected pixels are
 * known.
 */
#include "support/animated_gif.h"
#include "workspace/decode_budget.h"
#include "workspace/frame_reader.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

const QList<QColor> COLOURS = {Qt::red, Qt::blue, Qt::green};

TEST(FrameReader, PlaysEachFrameAtItsSizeOnScreenAndStartsAgainAfterTheLast)
{
    FrameReader reader(animated_gif::solidFrames(QSize(40, 30), COLOURS, 7));
    ASSERT_TRUE(reader.isAnimated());
    EXPECT_EQ(reader.natural(), QSize(40, 30));
    // Seven steps over three frames pass the end twice: steps 3 and 6 must show red again.
    for (int step = 0; step < 7; ++step) {
        const Frame frame = reader.next(QSize(10, 8));
        ASSERT_FALSE(frame.image.isNull()) << step;
        // Halving rounds up, so 40 x 30 has the levels 20 x 15 and 10 x 8. A width of 11 is one
        // pixel too much for the second and takes the first.
        EXPECT_EQ(frame.image.size(), QSize(10, 8)) << "reduced to its level on screen";
        EXPECT_EQ(frame.image.pixelColor(5, 4), COLOURS[step % 3]) << step;
        EXPECT_EQ(frame.delayMs, 70);
        EXPECT_TRUE(frame.reservation && frame.reservation->held());
    }
    EXPECT_EQ(reader.next(QSize(11, 8)).image.size(), QSize(20, 15)) << "the next level up";
    EXPECT_EQ(reader.next(QSize(400, 300)).image.size(), QSize(40, 30)) << "never enlarged";
}

TEST(FrameReader, FramesOfManyColoursDecodeToTheirOwnPixels)
{
    QList<QColor> greys;
    for (int i = 0; i < 256; ++i)
        greys.append(QColor(i, i, i));
    const auto pattern = [](int frame, int x, int y) {
        return quint8((x * 7 + y * 13 + frame * 31 + (x * y) % 17) % 256);
    };
    FrameReader reader(animated_gif::make(QSize(120, 90), 3, 5, greys, pattern));
    ASSERT_TRUE(reader.isAnimated());
    for (int frame = 0; frame < 3; ++frame) {
        // Asking for the natural size avoids any averaging, so each pixel must come out exactly.
        const QImage image = reader.next(QSize(120, 90)).image;
        ASSERT_EQ(image.size(), QSize(120, 90));
        // Counted, so that a broken decoder reports one failure a frame and not up to 10800.
        int wrong = 0;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 120; ++x)
                wrong += qRed(image.pixel(x, y)) != pattern(frame, x, y);
        }
        EXPECT_EQ(wrong, 0) << frame;
    }
}

TEST(FrameReader, DelaysBelowTwentyMillisecondsPlayAsATenthOfASecond)
{
    const struct
    {
        int centiseconds;
        // Milliseconds. From 2 centiseconds on, the file's delay is kept (2 gives 20); 0 and 1 are
        // replaced by 100.
        int played;
    } cases[] = {{0, 100}, {1, 100}, {2, 20}, {5, 50}};
    for (const auto& c : cases) {
        FrameReader reader(animated_gif::solidFrames(QSize(4, 4), COLOURS, c.centiseconds));
        ASSERT_TRUE(reader.isAnimated());
        EXPECT_EQ(reader.next(QSize(4, 4)).delayMs, c.played) << c.centiseconds;
    }
}

TEST(FrameReader, StillImagesAreNoAnimation)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray oneFrame = animated_gif::solidFrames(QSize(8, 8), {Qt::red}, 5);
    for (const QByteArray& bytes : {png, oneFrame, QByteArray("GIF89a"), QByteArray()}) {
        FrameReader reader(bytes);
        EXPECT_FALSE(reader.isAnimated()) << bytes.left(6).toStdString();
        EXPECT_TRUE(reader.next(QSize(8, 8)).image.isNull());
    }
    EXPECT_FALSE(mayAnimate(png));
    // mayAnimate() can say yes to a GIF that turns out to hold a single frame; isAnimated() gives
    // the final answer.
    EXPECT_TRUE(mayAnimate(oneFrame));
}

TEST(FrameReader, AFrameTheBudgetCannotHoldIsNotDecoded)
{
    if (qEnvironmentVariableIsSet("OLVARENT_DECODE_BUDGET_MB"))
        GTEST_SKIP() << "the environment sets the decode budget's limit";
    FrameReader reader(animated_gif::solidFrames(QSize(400, 300), COLOURS, 5));
    ASSERT_TRUE(reader.isAnimated());
    // 480000 bytes, the pixels of one full frame at 4 bytes each. Reading a frame is expected to
    // need more than that, even for a small size on screen.
    DecodeBudget::instance().setLimit(400 * 300 * 4);
    const Frame refused = reader.next(QSize(40, 30));
    DecodeBudget::instance().setLimit(DecodeBudget::DEFAULT_LIMIT);
    EXPECT_TRUE(refused.image.isNull());
    // Red is the first colour, so the refusal must not have moved the reader on to the next frame.
    const Frame frame = reader.next(QSize(40, 30));
    EXPECT_EQ(frame.image.pixelColor(1, 1), QColor(Qt::red)) << "the refused frame was not read";
}

} // namespace
