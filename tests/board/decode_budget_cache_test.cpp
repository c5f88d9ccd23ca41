#include "board/cache_fixtures.h"
#include "ui/board/image_cache.h"
#include "workspace/decode_budget.h"
#include "workspace/decode_need.h"
#include "workspace/image_levels.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Zooming in on an image whose full size is more than the decode budget allows shows the finest
// level that fits, as final, instead of losing the image; the budget never holds more than its
// limit meanwhile.
TEST(DecodeBudgetInCache, ALevelTooLargeToDecodeLeavesTheFinestThatFits)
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

namespace {

// What the workers decoded counts against the decode budget until the cache takes it in: results
// waiting for the interface thread hold their pixels' bytes, and nothing more, of the budget.
TEST(DecodeBudgetInCache, ResultsWaitingForTheCacheHoldTheirPixelsOfTheBudget)
{
    ImageCache cache;
    std::vector<std::unique_ptr<Handle>> handles;
    for (int i = 0; i < 4; ++i)
        handles.push_back(std::make_unique<Handle>(largeJpeg()));
    for (const auto& handle : handles)
        cache.image(*handle, {500, 375});
    // The interface thread takes nothing in meanwhile: the results wait in its queue.
    const qint64 level = levelBytes({4000, 3000}, 3);
    const QDeadlineTimer deadline(WAIT_MS);
    while (DecodeBudget::instance().reserved() != 4 * level && !deadline.hasExpired())
        std::this_thread::yield();
    EXPECT_EQ(DecodeBudget::instance().reserved(), 4 * level);
    waitIdle(cache);
    EXPECT_EQ(DecodeBudget::instance().reserved(), 0);
}

} // namespace

namespace {

// A cache that goes while a worker waits for budget that a result queued for it holds still goes:
// the queued results are dropped and the worker finishes.
TEST(DecodeBudgetInCache, GoingAwayWhileAWorkerWaitsForBudgetDoesNotWaitForever)
{
    const QByteArray jpeg = largeJpeg();
    const QSize level(500, 375);
    const DecodeNeed need =
        decodeNeed(jpeg, "jpeg", {4000, 3000}, level, true, QImage::Format_RGB32, false);
    // Room for one decode, not for a second beside one level waiting to be taken in.
    const qint64 limit = need.bytes + level.width() * level.height() * 4 / 2;
    DecodeBudget::instance().setLimit(limit);
    const QByteArray saved = qgetenv("OLVARENT_WORKERS");
    qputenv("OLVARENT_WORKERS", "2");
    {
        ImageCache cache;
        if (saved.isNull())
            qunsetenv("OLVARENT_WORKERS");
        else
            qputenv("OLVARENT_WORKERS", saved);
        std::vector<std::unique_ptr<Handle>> handles;
        for (int i = 0; i < 3; ++i) {
            handles.push_back(std::make_unique<Handle>(jpeg));
            cache.image(*handles.back(), level);
        }
        // One result waits for the interface thread, which takes nothing in.
        const QDeadlineTimer deadline(WAIT_MS);
        while (DecodeBudget::instance().reserved() != level.width() * level.height() * 4 &&
               !deadline.hasExpired())
            std::this_thread::yield();
        EXPECT_EQ(DecodeBudget::instance().reserved(), level.width() * level.height() * 4);
    }
    EXPECT_EQ(DecodeBudget::instance().reserved(), 0);
    DecodeBudget::instance().setLimit(DecodeBudget::DEFAULT_LIMIT);
}

} // namespace
