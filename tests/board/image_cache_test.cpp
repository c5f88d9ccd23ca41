#include "board/cache_fixtures.h"
#include "model/asset.h"
#include "model/blob_store.h"
#include "model/doc.h"
#include "ui/board/image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Neighbours are opposites, so each 2 x 2 block averages (0 + 255 + 255 + 0) / 4 = 127.5, while
// taking every second pixel in both directions meets one colour only.
QImage checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return image;
}

const QByteArray& smallJpeg()
{
    // Encoded once and shared, yet each handle made from it is a separate image to the cache. Its
    // full-size level takes 1000 x 1000 x 4 = 4,000,000 bytes, the unit the budget tests count in.
    static const QByteArray bytes = encode(noise(1000, 1000), "jpeg");
    return bytes;
}

// A JPEG whose frame header is rewritten to claim width x height.
QByteArray claimingSize(QByteArray jpeg, int width, int height)
{
    // The baseline frame header is a two-byte marker, a two-byte length and one byte of precision,
    // so the height starts at +5 and the width at +7, high byte first. 65000 is 0xFDE8 and becomes
    // FD, E8. The parameter is a copy, so the shared JPEG keeps its real size.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(frame, 0);
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

// A JPEG with an EXIF block whose only entry is the orientation tag.
QByteArray withExifOrientation(QByteArray jpeg, quint16 orientation)
{
    // The explicit length of 24 is needed because the literal contains NUL bytes. It holds the
    // Exif signature, a little-endian TIFF header pointing to offset 8, an entry count of 1, and
    // the start of that entry: tag 0x0112, type SHORT, one value.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    exif += char(orientation);
    // One zero is the high byte of the value, two pad the value field to four bytes, and four say
    // that no further directory follows. The block is then 32 bytes long.
    exif += QByteArray(7, '\0');
    QByteArray segment("\xff\xe1", 2);
    // The segment length is big-endian, unlike the block inside it, and counts its own two bytes
    // but not the marker: 32 + 2 = 34.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    // Offset 2 is right behind the start-of-image marker, where the EXIF segment belongs.
    return jpeg.insert(2, segment + exif);
}

// The largest decodedBytes() seen whenever a level became ready.
struct PeakBytes
{
    explicit PeakBytes(ImageCache& cache)
    {
        // The context object ends the connection when this object goes, so the captured this
        // cannot dangle. Bytes are sampled only when the signal comes; a peak between two signals
        // is not seen.
        QObject::connect(&cache, &ImageCache::imageReady, &context,
                         [this, &cache] { peak = std::max(peak, cache.decodedBytes()); });
    }

    QObject context;
    qint64 peak = 0;
};

TEST(ImageCache, DeliversTheLevelWantedForTheSizeOnScreen)
{
    // The wanted level is the smallest that covers the size on screen in both directions. For 500
    // x 1000, the 1000 x 750 level is wide enough but too low, so 2000 x 1500 is expected. An
    // excess of 0.001 is forgiven, a whole pixel is not.
    const struct
    {
        const char* name;
        QSizeF onScreen;
        QSize expected;
    } cases[] = {
        {"full size", {4000, 3000}, {4000, 3000}},
        {"beyond full size", {9000, 7000}, {4000, 3000}},
        {"half", {2000, 1500}, {2000, 1500}},
        {"a rounding error above half", {2000.001, 1500.001}, {2000, 1500}},
        {"a pixel above half", {2001, 1500}, {4000, 3000}},
        {"an eighth", {500, 375}, {500, 375}},
        {"between an eighth and a sixteenth", {300, 200}, {500, 375}},
        {"stretched tall", {500, 1000}, {2000, 1500}},
        {"below one pixel", {0.3, 0.2}, {1, 1}},
        {"nothing", {0, 0}, {1, 1}},
        {"infinitely large", {std::numeric_limits<double>::infinity(), 1e300}, {4000, 3000}},
        {"not a number", {std::nan(""), std::nan("")}, {1, 1}},
        {"negative", {-4000, -3000}, {1, 1}},
    };
    ImageCache cache;
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handle for each case means no level of an earlier case can stand in, so the first
        // lookup has to come back empty.
        const Handle handle(largeJpeg());
        ready.clear();
        const ImageCache::Lookup first = cache.image(handle, c.onScreen);
        EXPECT_TRUE(first.image.isNull());
        EXPECT_FALSE(first.failed);
        EXPECT_FALSE(first.final);

        ASSERT_TRUE(ready.wait(WAIT_MS));
        EXPECT_EQ(ready.first().first().value<DisplayHandle>(), handle.handle);
        const ImageCache::Lookup found = settle(cache, handle, c.onScreen);
        EXPECT_TRUE(found.final);
        EXPECT_FALSE(found.failed);
        EXPECT_EQ(found.image.size(), c.expected);
    }
}

TEST(ImageCache, StandsInWithTheNearestReadyLevelUntilTheWantedOneArrives)
{
    ImageCache cache;
    const Handle handle(largeJpeg());
    EXPECT_EQ(settle(cache, handle, {500, 375}).image.size(), QSize(500, 375));

    // Zooming in: the eighth stands in for the full size.
    const ImageCache::Lookup zoomingIn = cache.image(handle, {4000, 3000});
    // The lookup that starts the full-size decode still returns the eighth, marked as not final.
    EXPECT_EQ(zoomingIn.image.size(), QSize(500, 375));
    EXPECT_FALSE(zoomingIn.final);
    EXPECT_EQ(settle(cache, handle, {4000, 3000}).image.size(), QSize(4000, 3000));

    // Zooming out: of the full size, the eighth and the sixteenth (the small level, halved from the
    // eighth in the background), the sixteenth is nearest to a thirty-second.
    waitIdle(cache);
    const ImageCache::Lookup zoomingOut = cache.image(handle, {125, 94});
    // 3000 / 16 = 187.5 is rounded up to 188. Without the wait for idle, the sixteenth might not
    // exist yet and the eighth would be returned.
    EXPECT_EQ(zoomingOut.image.size(), QSize(250, 188));
    EXPECT_FALSE(zoomingOut.final);
    EXPECT_EQ(settle(cache, handle, {125, 94}).image.size(), QSize(125, 94));
}

// Two items show one image at different sizes: every paint asks for both.
TEST(ImageCache, ServesOneImageAtSeveralSizesInOnePaint)
{
    ImageCache cache;
    const Handle handle(largeJpeg());
    EXPECT_TRUE(settle(cache, handle, {2000, 1500}).final);
    // A smaller copy of the item appears below it, so it is drawn first.
    const auto paint = [&] {
        // Both lookups run before their results are combined, so a small level that is not ready
        // does not keep the large one from being asked for in the same paint.
        const Painting painting(cache);
        const ImageCache::Lookup small = cache.image(handle, {500, 375});
        const ImageCache::Lookup large = cache.image(handle, {2000, 1500});
        return small.final && small.image.size() == QSize(500, 375) && large.final &&
               large.image.size() == QSize(2000, 1500);
    };
    EXPECT_TRUE(QTest::qWaitFor(paint, WAIT_MS));
    waitIdle(cache);
    // With nothing left to do, one more paint must find both levels and start no job. A cache that
    // dropped one size to serve the other would fail here.
    EXPECT_TRUE(paint());
    EXPECT_EQ(cache.pendingJobs(), 0);
}

TEST(ImageCache, StoresUprightPixelsReadyToDraw)
{
    QImage translucent(64, 64, QImage::Format_ARGB32);
    translucent.fill(qRgba(200, 100, 50, 128));
    QImage grey(64, 64, QImage::Format_Grayscale8);
    grey.fill(200);
    QImage dark(400, 200, QImage::Format_RGB32);
    dark.fill(Qt::black);
    // Images with alpha are expected premultiplied: 200, 100, 50 at alpha 128 becomes about 100,
    // 50, 25. Opaque ones are expected as RGB32, even from a grey source. Orientation 6 turns 400
    // x 200 into 200 x 400, whose half is 100 x 200.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QSizeF onScreen;
        QSize expected;
        QImage::Format format;
        QRgb pixel;
    } cases[] = {
        {"translucent WebP, decoded whole and halved",
         encode(translucent, "webp"),
         {32, 32},
         {32, 32},
         QImage::Format_ARGB32_Premultiplied,
         qPremultiply(qRgba(200, 100, 50, 128))},
        {"grey PNG",
         encode(grey, "png"),
         {16, 16},
         {16, 16},
         QImage::Format_RGB32,
         qRgb(200, 200, 200)},
        {"JPEG turned a quarter by its EXIF block",
         withExifOrientation(encode(dark, "jpeg"), 6),
         {100, 200},
         {100, 200},
         QImage::Format_RGB32,
         qRgb(0, 0, 0)},
    };
    ImageCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle handle(c.bytes);
        const QImage image = settle(cache, handle, c.onScreen).image;
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_EQ(image.format(), c.format);
        const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
        // Compares blue, green, red and alpha in turn; the tolerance of 2 leaves room for lossy
        // encoding and rounding.
        for (const int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((pixel >> shift) & 0xff), int((c.pixel >> shift) & 0xff), 2) << shift;
    }
}

// At 2 % a one-pixel checkerboard must come out as a flat mid-grey; a shrink that skips pixels
// shows black and white instead.
TEST(ImageCache, ShrinksWithoutAliasing)
{
    const QImage board = checkerboard(2000, 1500);
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool fullSizeFirst;
    } cases[] = {
        {"BMP, decoded whole and halved", encode(board, "bmp"), false},
        {"PNG, decoded reduced", encode(board, "png"), false},
        {"from the full size in memory", encode(board, "png"), true},
    };
    ImageCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle handle(c.bytes);
        // With the full size already held, the small level can be made from memory, which takes a
        // different path from decoding the bytes.
        if (c.fullSizeFirst) {
            EXPECT_EQ(settle(cache, handle, {2000, 1500}).image.size(), QSize(2000, 1500));
        }
        const QImage image = settle(cache, handle, {40, 30}).image;
        // 63 x 47 is a thirty-second of 2000 x 1500, rounded up; the next level, 32 x 24, would
        // not cover 40 x 30.
        ASSERT_EQ(image.size(), QSize(63, 47));
        int darkest = 255, lightest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
                lightest = std::max(lightest, qGray(image.pixel(x, y)));
            }
        }
        // The band lies around the true mean of 127.5. One skipped or unevenly weighted row would
        // push a pixel far outside it.
        EXPECT_GE(darkest, 122);
        EXPECT_LE(lightest, 133);
    }
}

TEST(ImageCache, StaysWithinItsBudgetAndKeepsWhatWasUsedRecently)
{
    // 8,388,608 bytes hold two levels of 4,000,000 but not three.
    constexpr qint64 budget = 8 * 1024 * 1024;
    constexpr qint64 level = 1000 * 1000 * 4;
    ImageCache cache(budget);
    PeakBytes peak(cache);
    std::vector<std::unique_ptr<Handle>> handles;
    for (int i = 0; i < 10; ++i)
        handles.push_back(std::make_unique<Handle>(smallJpeg()));
    const DisplayHandle kept = *handles.front();
    EXPECT_TRUE(settle(cache, kept, {1000, 1000}).final);

    for (int i = 1; i < 10; ++i) {
        // Looking the first image up before each new one keeps it the more recently used, so the
        // level pushed out has to be that of the previous round.
        EXPECT_TRUE(cache.image(kept, {1000, 1000}).final) << i;
        EXPECT_TRUE(settle(cache, *handles[i], {1000, 1000}).final) << i;
        // The bound allows one level above the budget, 12,388,608 bytes in all, while a new level
        // comes in.
        EXPECT_LE(cache.decodedBytes(), budget + level) << i;
    }
    EXPECT_LE(peak.peak, budget + level);
    EXPECT_EQ(cache.decodedBytes(), 2 * level);
    // Once the small levels are halved from what was decoded, a lookup of a kept level starts
    // nothing.
    waitIdle(cache);
    EXPECT_TRUE(cache.image(kept, {1000, 1000}).final);
    EXPECT_EQ(cache.pendingJobs(), 0);

    // A level larger than the whole budget still shows, alone.
    const Handle large(largeJpeg());
    EXPECT_TRUE(settle(cache, large, {4000, 3000}).final);
    // 48,000,000 bytes exactly: the two levels held before must be gone.
    EXPECT_EQ(cache.decodedBytes(), 4000 * 3000 * 4);
}

// A level pushed out is no longer asked for: work for its image that arrives afterwards must not
// decode it again and push out what was looked up since.
TEST(ImageCache, DecodesNoEvictedLevelAgainUnasked)
{
    constexpr qint64 level = 1000 * 1000 * 4;
    // One worker takes the queue in order: both first decodes, then the fills that halve them, so
    // the first image's fill arrives after the second image's level has pushed the first one out.
    ImageCache cache(level, ImageCache::defaultSmallBudget(), 1);
    const Handle first(smallJpeg()), second(smallJpeg());
    cache.image(first, {1000, 1000});
    cache.image(second, {1000, 1000});
    waitIdle(cache);
    EXPECT_TRUE(cache.image(second, {1000, 1000}).final);
    EXPECT_EQ(cache.pendingJobs(), 0);
    EXPECT_EQ(cache.decodedBytes(), level);
    EXPECT_EQ(cache.smallBytes(), 2 * 250 * 250 * 4);
}

// More items on screen than the budget holds: the levels kept stay, the one that does not fit is
// not decoded over and over.
TEST(ImageCache, RefusesALevelRatherThanPushingOutAnotherOnScreen)
{
    // Room for two levels of 4,000,000 bytes, with the third reaching 12,000,000.
    constexpr qint64 budget = 9 * 1000 * 1000;
    ImageCache cache(budget);
    const Handle a(smallJpeg()), b(smallJpeg()), c(smallJpeg());
    const DisplayHandle onScreen[] = {a, b, c};
    const auto paint = [&] {
        const Painting painting(cache);
        std::vector<DisplayHandle> shown;
        for (const DisplayHandle handle : onScreen)
            if (cache.image(handle, {1000, 1000}).final)
                shown.push_back(handle);
        return shown;
    };
    // This paint only starts the decodes, so its result is ignored. Which two levels stay may
    // depend on the order in which they finish, so the test reads that from the next paint.
    paint();
    waitIdle(cache);
    const std::vector<DisplayHandle> shown = paint();
    EXPECT_EQ(shown.size(), 2u);
    // The refused image was just looked up again, and that must not have started another decode.
    EXPECT_EQ(cache.pendingJobs(), 0);
    EXPECT_LE(cache.decodedBytes(), budget);

    QCoreApplication::processEvents();
    EXPECT_EQ(paint(), shown);
    EXPECT_EQ(cache.pendingJobs(), 0);

    // Once an item leaves the screen, the refused one gets its turn.
    const DisplayHandle refused =
        *std::find_if(std::begin(onScreen), std::end(onScreen), [&](DisplayHandle handle) {
            return std::find(shown.begin(), shown.end(), handle) == shown.end();
        });
    // Only two images are painted now. The one in shown.front() is no longer asked for, so its
    // level may make way, while shown.back() stays protected.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const Painting painting(cache);
            cache.image(shown.back(), {1000, 1000});
            return cache.image(refused, {1000, 1000}).final;
        },
        WAIT_MS));
    EXPECT_TRUE(cache.image(shown.back(), {1000, 1000}).final);
    EXPECT_LE(cache.decodedBytes(), budget);
}

// A lookup outside a paint (a stray one, or one for something other than the screen) must not
// take the protection from what the latest paint showed.
TEST(ImageCache, KeepsWhatThePaintShowedThroughALookupOutsideAPaint)
{
    constexpr qint64 budget = 9 * 1000 * 1000;
    ImageCache cache(budget);
    const Handle a(smallJpeg()), b(smallJpeg()), other(smallJpeg());
    const auto paint = [&] {
        const Painting painting(cache);
        // Both results are taken before they are combined, so b is looked up even while a is not
        // ready.
        const bool shownA = cache.image(a, {1000, 1000}).final;
        const bool shownB = cache.image(b, {1000, 1000}).final;
        return shownA && shownB;
    };
    EXPECT_TRUE(QTest::qWaitFor(paint, WAIT_MS));
    waitIdle(cache);
    // The lookup comes at a later turn of the event loop than the paint, as any would.
    QCoreApplication::processEvents();

    const ImageCache::Lookup outside = cache.image(other, {1000, 1000});
    EXPECT_FALSE(outside.final);
    waitIdle(cache);
    EXPECT_LE(cache.decodedBytes(), budget);
    // Both levels must still be there at the first attempt; had the outside lookup pushed one out,
    // this paint would not be final.
    EXPECT_TRUE(paint());
    EXPECT_EQ(cache.pendingJobs(), 0);
}

TEST(ImageCache, UsesAFinerLevelThatArrivesAfterZoomingOutOnlyToMakeTheWantedOne)
{
    const struct
    {
        const char* name;
        bool sizeKnown;
    } cases[] = {{"first lookup", false}, {"size already known", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCache cache;
        PeakBytes peak(cache);
        const Handle handle(largeJpeg());
        // Settling at 1 x 1 teaches the cache the image's size while holding only a tiny level, so
        // the next lookups start from a known size.
        if (c.sizeKnown) {
            EXPECT_TRUE(settle(cache, handle, {1, 1}).final);
        }
        for (int i = 0; i < 10; ++i)
            cache.image(handle, {4000, 3000});
        if (!c.sizeKnown) {
            // Ten equal lookups share one job.
            EXPECT_EQ(cache.pendingJobs(), 1);
        }
        cache.image(handle, {500, 375});

        EXPECT_EQ(settle(cache, handle, {500, 375}).image.size(), QSize(500, 375));
        // The full-size level would count 48,000,000 bytes. Staying below that at each signal, and
        // again after the cache is idle, shows that the late level was not kept.
        EXPECT_LT(peak.peak, 4000 * 3000 * 4);
        waitIdle(cache);
        EXPECT_LT(cache.decodedBytes(), 4000 * 3000 * 4);
    }
}

TEST(ImageCache, DisposingADocumentDropsItsPixelsAndLateResults)
{
    ImageCache cache;
    Doc doc(QStringLiteral("Board"));
    const auto add = [&doc] {
        const Asset asset =
            makeAsset({ownCopy(smallJpeg()), QStringLiteral("image/jpeg")}, 1000, 1000);
        doc.addAsset(asset);
        return asset.url();
    };
    const DisplayHandle first = add(), second = add(), third = add();
    const Handle other(smallJpeg());
    for (const DisplayHandle handle : {first, second, other.handle})
        EXPECT_TRUE(settle(cache, handle, {1000, 1000}).final);
    EXPECT_EQ(cache.decodedBytes(), 3 * 4000000);
    waitIdle(cache);

    // Two shrinks and a first decode under way when the document goes, the first decode with its
    // look for a JPEG's embedded preview.
    cache.image(first, {125, 125});
    cache.image(second, {3, 3});
    cache.image(third, {1000, 1000});
    EXPECT_EQ(cache.pendingJobs(), 4);
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    doc.dispose();
    EXPECT_EQ(cache.decodedBytes(), 4000000);

    waitIdle(cache);
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_EQ(cache.decodedBytes(), 4000000);
    const ImageCache::Lookup gone = cache.image(first, {1000, 1000});
    EXPECT_TRUE(gone.failed);
    EXPECT_TRUE(gone.image.isNull());
    EXPECT_EQ(cache.pendingJobs(), 0);
    EXPECT_TRUE(cache.image(other, {1000, 1000}).final);
}

TEST(ImageCache, BytesThatDoNotDecodeFailOnce)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text", "this is not an image"},
        {"nothing", QByteArray()},
        {"cut short", smallJpeg().left(40)},
        // Decoding it reduced would still allocate 8125 x 8125 pixels.
        {"header claiming 65000 x 65000", claimingSize(smallJpeg(), 65000, 65000)},
    };
    ImageCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle handle(c.bytes);
        const ImageCache::Lookup found = settle(cache, handle, {8, 8});
        EXPECT_TRUE(found.failed);
        EXPECT_TRUE(found.image.isNull());
        waitIdle(cache);
        // A different size is asked for on purpose: the failure holds for the image, not for one
        // level, and no new decode is tried.
        EXPECT_TRUE(cache.image(handle, {1000, 1000}).failed);
        EXPECT_EQ(cache.pendingJobs(), 0);
    }
}

// Under an allocation limit that the full image exceeds, its eighth still decodes: the decoder
// never made the full-size pixels.
TEST(ImageCache, DecodesReducedJpegLevelsWithoutTheFullImage)
{
    ImageCache cache;
    PeakBytes peak(cache);
    // The first decode sets the program's own limit; this test lowers it afterwards.
    const Handle warmUp(smallJpeg());
    EXPECT_TRUE(settle(cache, warmUp, {8, 8}).final);
    const int limit = QImageReader::allocationLimit();
    // The limit applies to the whole process, so it is put back even if an assertion ends the test
    // early.
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    // The limit is in megabytes. The full image needs 48,000,000 bytes and exceeds it, the eighth
    // needs 500 x 375 x 4 = 750,000.
    QImageReader::setAllocationLimit(16);

    const Handle reduced(largeJpeg());
    const ImageCache::Lookup eighth = settle(cache, reduced, {500, 375});
    EXPECT_FALSE(eighth.failed);
    EXPECT_EQ(eighth.image.size(), QSize(500, 375));
    EXPECT_LT(peak.peak, 4000 * 3000 * 4);

    // The counterpart that gives the test its meaning: the same bytes at full size must fail,
    // which proves the limit is in force.
    const Handle full(largeJpeg());
    EXPECT_TRUE(settle(cache, full, {4000, 3000}).failed);
}

TEST(ImageCache, BudgetsComeFromTheEnvironment)
{
    // Each row pairs a variable with its fallback in bytes, the static function that reads it and
    // the getter for what a cache holds. One loop thus checks both budgets.
    const struct
    {
        const char* variable;
        qint64 fallback;
        qint64 (*budget)();
        qint64 (ImageCache::*held)() const;
    } budgets[] = {
        {"OLVARENT_IMAGE_CACHE_MB", qint64(1) << 30, &ImageCache::defaultBudget,
         &ImageCache::budget},
        {"OLVARENT_SMALL_IMAGE_CACHE_MB", qint64(256) << 20, &ImageCache::defaultSmallBudget,
         &ImageCache::smallBudget},
    };
    for (const auto& b : budgets) {
        SCOPED_TRACE(b.variable);
        const QByteArray saved = qgetenv(b.variable);
        // A null array means the variable was unset, which differs from set but empty, so each
        // state is restored as it was.
        const auto restore = qScopeGuard([&b, saved] {
            if (saved.isNull())
                qunsetenv(b.variable);
            else
                qputenv(b.variable, saved);
        });
        // Values count in units of 2^20 bytes, so 100 gives 104,857,600. Zero and text that is not
        // a number fall back as if the variable were unset.
        const struct
        {
            const char* value;
            qint64 expected;
        } cases[] = {
            {nullptr, b.fallback},
            {"100", qint64(100) << 20},
            {"0", b.fallback},
            {"plenty", b.fallback},
        };
        for (const auto& c : cases) {
            if (c.value)
                qputenv(b.variable, c.value);
            else
                qunsetenv(b.variable);
            EXPECT_EQ(b.budget(), c.expected) << (c.value ? c.value : "unset");
            // The cache is built after the variable has changed, so this checks that a
            // default-constructed one picks up the current value.
            EXPECT_EQ((ImageCache().*b.held)(), c.expected);
        }
    }
}

} // namespace
