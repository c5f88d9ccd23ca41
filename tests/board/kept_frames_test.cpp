// The kept frames' budget: whole loops or nothing, a frame out of turn or at another level drops
// what was kept, and a drop gives the room back.
#include "ui/board/kept_frames.h"

#include <gtest/gtest.h>

namespace {

QImage frameOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Two frames of 10 x 10 pixels take 800 bytes: the budget holds one such loop, not two.
constexpr qint64 ONE_LOOP = 2 * 10 * 10 * 4;

TEST(KeptFrames, WholeLoopsWithinTheBudgetOnly)
{
    KeptFrames kept(ONE_LOOP + ONE_LOOP / 2);
    const QImage frame = frameOf({10, 10});
    kept.offer(1, 0, 2, frame, 100);
    EXPECT_FALSE(kept.complete(1, {10, 10}));
    kept.offer(1, 1, 2, frame, 50);
    ASSERT_TRUE(kept.complete(1, {10, 10}));
    EXPECT_EQ(kept.delayMs(1, 1), 50);
    EXPECT_EQ(kept.keptBytes(), ONE_LOOP);

    kept.offer(2, 0, 2, frame, 100);
    kept.offer(2, 1, 2, frame, 100);
    EXPECT_FALSE(kept.complete(2, {10, 10})) << "a second loop does not fit";
    EXPECT_EQ(kept.keptBytes(), ONE_LOOP);

    kept.drop(1);
    EXPECT_EQ(kept.reservedBytes(), 0);
    kept.offer(2, 0, 2, frame, 100);
    kept.offer(2, 1, 2, frame, 100);
    EXPECT_TRUE(kept.complete(2, {10, 10})) << "the room dropped is given back";
}

TEST(KeptFrames, AFrameOutOfTurnOrAtAnotherLevelDropsTheLoop)
{
    struct Case
    {
        const char* name;
        int index;
        QSize size;
    };
    for (const Case& c : {Case{"skipped frame", 2, {10, 10}}, Case{"another level", 1, {5, 5}},
                          Case{"first again", 0, {10, 10}}}) {
        KeptFrames kept(10 * ONE_LOOP);
        kept.offer(1, 0, 3, frameOf({10, 10}), 100);
        kept.offer(1, c.index, 3, frameOf(c.size), 100);
        kept.offer(1, c.index + 1, 3, frameOf(c.size), 100);
        EXPECT_FALSE(kept.complete(1, {10, 10})) << c.name;
        EXPECT_FALSE(kept.complete(1, c.size)) << c.name;
        EXPECT_LE(kept.reservedBytes(), 3 * c.size.width() * c.size.height() * 4) << c.name;
    }
}

} // namespace
