#include "board/cache_fixtures.h"
#include "model/asset.h"
#include "model/doc.h"
#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/image_levels.h"
#include "workspace/level_decoding.h"
#include "workspace/workspace.h"

#include <QSignalSpy>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A 4000 x 3000 photo's small level is its sixteenth.
constexpr QSize SMALL_OF_LARGE(250, 188);
constexpr qint64 SMALL_OF_LARGE_BYTES = 250 * 188 * 4;

// The import decodes every image to check it; the board must not decode it again to show it
// zoomed out, nor lose it when zooming in fills the main budget.
TEST(SmallTier, KeepsTheLevelTheImportDecoded)
{
    FakeBridge host;
    Workspace workspace{host};
    // The main budget holds a single full-size level.
    ImageCache cache(4000 * 3000 * 4);
    Doc* doc = workspace.newDoc();
    QCoro::Task<> importing =
        workspace.addImages({{ownCopy(largeJpeg()), QStringLiteral("image/jpeg")},
                             {ownCopy(largeJpeg()), QStringLiteral("image/jpeg")}},
                            std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return importing.isReady(); }, WAIT_MS));
    ASSERT_EQ(doc->items().size(), 2);
    EXPECT_EQ(cache.smallBytes(), 2 * SMALL_OF_LARGE_BYTES);
    EXPECT_EQ(cache.decodedBytes(), 0);

    const DisplayHandle first = doc->assets().value(doc->items()[0].assetId).url();
    const DisplayHandle second = doc->assets().value(doc->items()[1].assetId).url();
    const ImageCache::Lookup zoomedOut = cache.image(first, {250, 188});
    EXPECT_TRUE(zoomedOut.final);
    EXPECT_EQ(cache.pendingJobs(), 0) << "the import's pixels serve the small size";
    // They are the pixels the board would decode itself.
    EXPECT_EQ(zoomedOut.image, decodeLevel(largeJpeg(), QSize(4000, 3000), 4, {}).image);

    // Zooming in on both fills the main budget twice over; the small levels stay.
    EXPECT_EQ(settle(cache, first, {4000, 3000}).image.size(), QSize(4000, 3000));
    EXPECT_EQ(settle(cache, second, {4000, 3000}).image.size(), QSize(4000, 3000));
    for (const DisplayHandle handle : {first, second}) {
        const ImageCache::Lookup again = cache.image(handle, {250, 188});
        EXPECT_TRUE(again.final);
        EXPECT_EQ(again.image.size(), SMALL_OF_LARGE);
    }
    // Further out, the small level stands in at once and the wanted level is shrunk from it.
    const ImageCache::Lookup further = cache.image(first, {100, 75});
    EXPECT_EQ(further.image.size(), SMALL_OF_LARGE);
    EXPECT_EQ(settle(cache, first, {100, 75}).image.size(), QSize(125, 94));
    doc->dispose();
}

TEST(SmallTier, FillsSmallLevelsInTheBackgroundWhileItsBudgetLasts)
{
    ImageCache cache(ImageCache::defaultBudget(), 2 * SMALL_OF_LARGE_BYTES);
    std::vector<std::unique_ptr<Handle>> handles;
    QList<DisplayHandle> order;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(std::make_unique<Handle>(largeJpeg()));
        order.append(*handles.back());
    }
    // A handle given twice is filled once.
    order.append(order.first());
    cache.fillSmall(order);
    waitIdle(cache);
    EXPECT_EQ(cache.smallBytes(), 2 * SMALL_OF_LARGE_BYTES);
    EXPECT_EQ(cache.decodedBytes(), 0) << "a fill keeps nothing beyond the small tier";

    // Which two were kept depends on which decodes finished first.
    std::vector<DisplayHandle> missing;
    for (int i = 0; i < 3; ++i) {
        if (!cache.image(order[i], {250, 188}).final)
            missing.push_back(order[i]);
    }
    ASSERT_EQ(missing.size(), 1u);
    // The one that had no room is decoded when it is asked for.
    EXPECT_EQ(settle(cache, missing.front(), {250, 188}).image.size(), SMALL_OF_LARGE);
}

// What a paint asks for goes before a fill queued earlier, or the image on screen would wait for
// every image of the board to decode.
TEST(SmallTier, APaintTakesOverAQueuedFill)
{
    // Two workers, whatever the machine's cores: the other fills wait in the queue.
    ImageCache cache(ImageCache::defaultBudget(), ImageCache::defaultSmallBudget(), 2);
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    std::vector<std::unique_ptr<Handle>> handles;
    QList<DisplayHandle> order;
    for (int i = 0; i < 16; ++i) {
        handles.push_back(std::make_unique<Handle>(largeJpeg()));
        order.append(*handles.back());
    }
    cache.fillSmall(order);
    EXPECT_FALSE(cache.image(order.last(), {250, 188}).final);
    waitIdle(cache);

    std::vector<DisplayHandle> arrived;
    for (const QList<QVariant>& signal : std::as_const(ready))
        arrived.push_back(signal.first().value<DisplayHandle>());
    ASSERT_EQ(arrived.size(), size_t(order.size()));
    const auto position = [&](DisplayHandle handle) {
        return std::find(arrived.begin(), arrived.end(), handle) - arrived.begin();
    };
    // Queued behind the others it would arrive last; taken over, only the fills the two workers
    // had started go before it, and those they finish while this thread waits for the processor.
    EXPECT_LT(position(order.last()), order.size() / 2);
    for (const DisplayHandle handle : order)
        EXPECT_TRUE(cache.image(handle, {250, 188}).final);
}

// A pan paints on every turn; paints of an image at a finer level than its small one must not keep
// giving up the fill that makes the small level.
TEST(SmallTier, PaintsOfAFinerLevelLeaveTheSmallLevelToTheFill)
{
    // Two workers, whatever the machine's cores.
    ImageCache cache(ImageCache::defaultBudget(), ImageCache::defaultSmallBudget(), 2);
    std::vector<std::unique_ptr<Handle>> handles;
    QList<DisplayHandle> others;
    for (int i = 0; i < 8; ++i) {
        handles.push_back(std::make_unique<Handle>(largeJpeg()));
        others.append(*handles.back());
    }
    const Handle shown(largeJpeg());
    // The fill keeps the workers busy, so the small level of the shown image waits in the queue.
    cache.fillSmall(others);
    const auto paint = [&] {
        const Painting painting(cache);
        return cache.image(shown, {1000, 750});
    };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return paint().final && cache.pendingJobs() == 0; }, WAIT_MS));
    EXPECT_EQ(cache.smallBytes(), 9 * SMALL_OF_LARGE_BYTES);
}

TEST(SmallTier, KeepsOfferedPixelsOnlyWhenTheyAreTheSmallLevel)
{
    const QImage small = decodeLevel(largeJpeg(), QSize(4000, 3000), 4, {}).image;
    ASSERT_EQ(small.size(), SMALL_OF_LARGE);
    const struct
    {
        const char* name;
        QImage pixels;
        QSize natural;
        bool kept;
    } cases[] = {
        {"the small level", small, {4000, 3000}, true},
        {"a finer level",
         decodeLevel(largeJpeg(), QSize(4000, 3000), 3, {}).image,
         {4000, 3000},
         false},
        {"another natural size", small, {4000, 3100}, false},
        {"pixels not ready to draw",
         small.convertToFormat(QImage::Format_Grayscale8),
         {4000, 3000},
         false},
        {"no natural size", small, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCache cache;
        QSignalSpy ready(&cache, &ImageCache::imageReady);
        const Handle handle(largeJpeg());
        BlobStore::instance().offerPixels(handle, c.pixels, c.natural);
        EXPECT_EQ(cache.smallBytes(), c.kept ? SMALL_OF_LARGE_BYTES : 0);
        EXPECT_EQ(ready.size(), c.kept ? 1 : 0);
        // Whatever was offered, the handle shows its own pixels.
        EXPECT_EQ(settle(cache, handle, {250, 188}).image, small);
    }

    ImageCache cache;
    DisplayHandle released;
    {
        const Handle gone(largeJpeg());
        released = gone;
    }
    BlobStore::instance().offerPixels(released, small, {4000, 3000});
    EXPECT_EQ(cache.smallBytes(), 0) << "a released handle's pixels would never be dropped";
}

// A project that opens has its images' small levels decoded after the first paint, those on
// screen first: zooming out afterwards shows every image at once.
TEST(SmallTier, TheBoardFillsTheSmallLevelsOfTheProjectItShows)
{
    FakeBridge host;
    Workspace workspace{host};
    ImageCache cache;
    BoardView view{workspace, cache};
    view.resize(800, 600);
    Doc* doc = workspace.newDoc();
    QList<Asset> assets;
    ItemList items;
    for (int i = 0; i < 3; ++i) {
        assets.append(makeAsset({ownCopy(largeJpeg()), QStringLiteral("image/jpeg")}, 4000, 3000));
        doc->addAsset(assets.last());
        // The first on screen, the others far off it.
        items.append({QString::number(i), assets.last().id(), i * 100000.0, 0, 400, 300});
    }
    doc->setItems(items);
    view.setDoc(doc);
    view.grab();
    waitIdle(cache);
    EXPECT_EQ(cache.smallBytes(), 3 * SMALL_OF_LARGE_BYTES);
    for (const Asset& asset : std::as_const(assets))
        EXPECT_TRUE(cache.image(asset.url(), {250, 188}).final);
    doc->dispose();
}

} // namespace
