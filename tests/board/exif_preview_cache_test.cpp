#include "board/cache_fixtures.h"
#include "support/exif_blocks.h"
#include "ui/board/image_cache.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A camera's JPEG shows its embedded preview long before its decode is done; the preview only
// stands in and gives way to the decoded level.
TEST(ExifPreviewInCache, ThePreviewStandsInUntilTheDecodedLevelArrives)
{
    const QByteArray preview = encode(noise(160, 120).scaled(160, 120), "jpeg");
    const Handle handle(withExifBlock(largeJpeg(), {preview}), QStringLiteral("image/jpeg"));
    // One worker takes the preview, queued first and at the highest priority, before the decode,
    // so that the preview arrives first however the threads are scheduled.
    ImageCache cache(ImageCache::defaultBudget(), ImageCache::defaultSmallBudget(), 1);
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    EXPECT_TRUE(cache.image(handle, {4000, 3000}).image.isNull());
    ASSERT_TRUE(ready.wait(WAIT_MS));
    const ImageCache::Lookup standIn = cache.image(handle, {4000, 3000});
    EXPECT_EQ(standIn.image.size(), QSize(125, 94));
    EXPECT_FALSE(standIn.final);

    EXPECT_EQ(settle(cache, handle, {4000, 3000}).image.size(), QSize(4000, 3000));
    waitIdle(cache);
    // Zoomed out, the decoded small level serves, not the preview.
    const ImageCache::Lookup zoomedOut = cache.image(handle, {125, 94});
    EXPECT_NE(zoomedOut.image.size(), QSize(125, 94));
    EXPECT_EQ(settle(cache, handle, {125, 94}).image.size(), QSize(125, 94));
}

TEST(ExifPreviewInCache, APreviewOfAnotherShapeIsNotShown)
{
    const QByteArray preview = encode(noise(160, 90), "jpeg");
    const Handle handle(withExifBlock(largeJpeg(), {preview}), QStringLiteral("image/jpeg"));
    ImageCache cache;
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    cache.image(handle, {4000, 3000});
    ASSERT_TRUE(ready.wait(WAIT_MS));
    const ImageCache::Lookup first = cache.image(handle, {4000, 3000});
    EXPECT_NE(first.image.size(), QSize(125, 94));
    EXPECT_FALSE(first.image.isNull()) << "the first image to arrive is a decoded level";
}

} // namespace
