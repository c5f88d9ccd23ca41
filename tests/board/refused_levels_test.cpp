#include "board/cache_fixtures.h"
#include "ui/board/image_cache.h"
#include "workspace/decode_budget.h"
#include "workspace/image_levels.h"

#include <gtest/gtest.h>

namespace {

// Zooming in on an image whose full size is more than the decode budget allows shows the finest
// level that fits, as final, instead of losing the image; the budget never holds more than its
// limit meanwhile.
TEST(RefusedLevels, ALevelTooLargeToDecodeLeavesTheFinestThatFits)
{
    // Room for the half-size level of a 4000 x 3000 photo (12 MB), not for its full size (48 MB).
    constexpr qint64 LIMIT = qint64(24) << 20;
    DecodeBudget::instance().setLimit(LIMIT);
    DecodeBudget::instance().resetPeak();
    {
        ImageCache cache;
        const Handle handle(largeJpeg());
        EXPECT_EQ(settle(cache, handle, {250, 188}).image.size(), levelSize({4000, 3000}, 4));
        const ImageCache::Lookup half = settle(cache, handle, {2000, 1500});
        EXPECT_EQ(half.image.size(), QSize(2000, 1500));

        const ImageCache::Lookup full = settle(cache, handle, {4000, 3000});
        EXPECT_FALSE(full.failed);
        EXPECT_TRUE(full.final);
        EXPECT_EQ(full.image.size(), QSize(2000, 1500));
        waitIdle(cache);
        EXPECT_EQ(cache.image(handle, {4000, 3000}).image.size(), QSize(2000, 1500));
        EXPECT_EQ(cache.pendingJobs(), 0) << "not asked for again";
    }
    EXPECT_LE(DecodeBudget::instance().peak(), LIMIT);
    DecodeBudget::instance().setLimit(DecodeBudget::DEFAULT_LIMIT);
}

} // namespace
