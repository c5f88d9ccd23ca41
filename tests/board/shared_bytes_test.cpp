#include "board/cache_fixtures.h"
#include "model/blob_store.h"
#include "ui/board/image_cache.h"
#include "workspace/image_levels.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// 40 records of one stored image, as a project file gives them: one handle each over the very
// same bytes. They are decoded once, at the sizes all of them are shown at, hold one set of
// levels under the budgets, and are told apart only when the last of them goes.
TEST(SharedBytes, RecordsOverTheSameBytesShareOneDecodeAndOneSetOfLevels)
{
    ImageCache cache;
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    const QByteArray bytes = ownCopy(largeJpeg());
    std::vector<DisplayHandle> handles;
    for (int i = 0; i < 40; ++i)
        handles.push_back(BlobStore::instance().create({bytes, QStringLiteral("image/jpeg")}));
    const Handle other(largeJpeg(), QStringLiteral("image/jpeg"));

    // Every other record at half the size: the image's levels 2 and 3.
    const auto paint = [&](bool final) {
        const Painting painting(cache);
        for (size_t i = 0; i < handles.size(); ++i) {
            const ImageCache::Lookup shown =
                cache.image(handles[i], i % 2 ? QSizeF(500, 375) : QSizeF(1000, 750));
            if (final) {
                EXPECT_TRUE(shown.final) << i;
            }
        }
    };
    paint(false);
    // Its first decode and its look for an embedded preview, not one of each per record.
    EXPECT_EQ(cache.pendingJobs(), 2);
    cache.image(other, {1000, 750});
    EXPECT_EQ(cache.pendingJobs(), 4);
    waitIdle(cache);
    paint(false);
    waitIdle(cache);
    paint(true);
    EXPECT_EQ(cache.decodedBytes(), 2 * levelBytes({4000, 3000}, 2) + levelBytes({4000, 3000}, 3))
        << "the records' two levels and the other image's one";
    // Told once for all of them, through the handle that names them all.
    std::set<std::uint64_t> told;
    for (const QList<QVariant>& signal : std::as_const(ready))
        told.insert(signal.first().value<DisplayHandle>().key);
    EXPECT_EQ(told, (std::set<std::uint64_t>{handles.front().key, other.handle.key}));
    for (const DisplayHandle handle : handles)
        EXPECT_EQ(cache.sharedHandle(handle), handles.front());

    // The pixels stay while any record shows the bytes, its first one gone too.
    const qint64 held = cache.decodedBytes();
    for (size_t i = 0; i + 1 < handles.size(); ++i)
        BlobStore::instance().release(handles[i]);
    EXPECT_EQ(cache.decodedBytes(), held);
    EXPECT_TRUE(cache.image(handles.back(), {500, 375}).final);
    EXPECT_EQ(cache.pendingJobs(), 0);
    BlobStore::instance().release(handles.back());
    EXPECT_LT(cache.decodedBytes(), held);
    EXPECT_TRUE(cache.image(handles.back(), {500, 375}).failed) << "a released handle";
}

} // namespace
