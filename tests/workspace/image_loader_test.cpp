/*
 * Feeds encoded images to the loader, the decoder and the PNG conversion, and checks sizes,
 * pixels, error messages and the handles kept in the blob store. Small builders make the input,
 * sound or deliberately broken, and fixtures supply the rest. The asynchronous functions go
 * through outcomeOf, which turns a thrown error into a value, or valueOf, which reports it as a
 * test failure. Assets hold a handle in a store shared by the whole process, so a test releases
 * each asset it receives.
 */
#include "model/app_error.h"
#include "model/blob_store.h"
#include "test_image_bytes.h"
#include "workspace/decoded_image.h"
#include "workspace/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QImageReader>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

// GoogleTest finds this function through the namespace of its argument. QString is a global type,
// so the function has to stay outside the unnamed namespace below to be used in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Green with a red top-left quadrant, so that a size, a turn or a mirror shows in the pixels.
QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The halves are rounded down, so 37 x 23 gets a red area of 18 x 11. The painter is a
    // temporary and ends with the statement, before the image is returned.
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::red);
    return image;
}

// A JPEG with an EXIF block whose only entry is the orientation tag.
QByteArray withExifOrientation(QByteArray jpeg, quint16 orientation)
{
    // The length is given because the text holds zero bytes. After the Exif mark come a
    // little-endian TIFF header, the offset 8 of the directory, a count of one entry, and tag
    // 0x0112 as one short value.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    // The low byte comes first in this byte order, so one byte is enough for the orientations 1 to
    // 8.
    exif += char(orientation);
    exif += QByteArray(7, '\0'); // rest of the value field, then no next directory
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length has its high byte first and counts its own two bytes but not the
    // marker: 32 bytes of EXIF give 34.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    // Position 2 is right behind the start-of-image marker.
    return jpeg.insert(2, segment + exif);
}

// A well-formed PNG, 8-bit RGBA of the given size, whose compressed pixel data holds no pixels.
QByteArray pngWithoutPixels(quint32 width, quint32 height)
{
    // The header can be read and gives a size, while decoding the pixels has to fail. That lets a
    // test tell a refusal by size from a failed decode.
    return PNG_SIGNATURE + pngHeaderChunk(width, height) + pngChunk("IDAT", zlibOf({})) +
           pngChunk("IEND", {});
}

QByteArray svg(const char* attributes)
{
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' ") + attributes +
           "><rect width='10' height='10' fill='red'/></svg>";
}

::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 24)
{
    // The largest difference of the four channels counts, alpha included. The default tolerance
    // leaves room for lossy formats.
    const int distance = std::max(
        {std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
         std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha())});
    if (distance <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << actual.name(QColor::HexArgb).toStdString() << ", expected "
           << expected.name(QColor::HexArgb).toStdString();
}

QImage decodePng(const QByteArray& png)
{
    // An expectation that goes on is used because GoogleTest's fatal assertions need a function
    // that returns nothing.
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    return QImage::fromData(png, "PNG");
}

// How a task ended: its value, or the message of the AppError it threw.
template <typename T> struct Outcome
{
    // Once the task has settled, exactly one of the two is set.
    std::optional<T> value;
    std::optional<QString> failure;
};

// The result is written through the pointer when the task ends, so the outcome must live until
// then; outcomeOf sees to that by waiting before it returns.
template <typename T> QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T>* outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (const AppError& error) {
        outcome->failure = error.message();
    } catch (...) {
        // Other exceptions are caught too, since one that got out would leave the wait hanging.
        outcome->failure = QStringLiteral("(not an AppError)");
    }
}

// Runs the task to its end. QCoro::waitFor never returns for a task that throws, so the failure
// is caught inside a coroutine.
template <typename T> Outcome<T> outcomeOf(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    QCoro::waitFor(settle(std::move(task), &outcome));
    return outcome;
}

template <typename T> T valueOf(QCoro::Task<T> task)
{
    Outcome<T> outcome = outcomeOf(std::move(task));
    // A failure is recorded here and the test goes on with a default value, so T needs a default
    // constructor.
    if (!outcome.value) {
        ADD_FAILURE() << "failed: " << outcome.failure->toStdString();
        return T{};
    }
    return std::move(*outcome.value);
}

// The blob is taken by value, so the coroutine owns it across its suspension. The thread is noted
// after the wait, which shows where the caller's code goes on.
QCoro::Task<Asset> loadNotingThread(Blob blob, QThread** resumedOn)
{
    Asset asset = co_await loadImageAsset(std::move(blob));
    *resumedOn = QThread::currentThread();
    co_return asset;
}

struct SizeCase
{
    const char* name;
    QByteArray bytes;
    QSize natural;
};

TEST(ImageLoader, EveryOfferedFormatDecodesAtItsNaturalSize)
{
    // The natural size is the size after any turn: the JPEG of 40 x 20 with orientation 6 must
    // report 20 x 40.
    const std::vector<SizeCase> cases = {
        {"png", encode(quadrantImage(37, 23), "png"), {37, 23}},
        {"jpg", encode(quadrantImage(38, 22), "jpeg"), {38, 22}},
        {"jpeg, progressive", encode(quadrantImage(39, 21), "jpeg", true), {39, 21}},
        {"gif", fixture("two_frames.gif"), {20, 10}},
        {"webp", encode(quadrantImage(41, 19), "webp"), {41, 19}},
        {"bmp", encode(quadrantImage(29, 31), "bmp"), {29, 31}},
        {"svg", svg("width='45' height='27'"), {45, 27}},
        {"avif", fixture("avif_alpha.avif"), {24, 16}},
        {"ico", encode(quadrantImage(48, 32), "ico"), {48, 32}},
        {"jpeg turned by its EXIF orientation",
         withExifOrientation(encode(quadrantImage(40, 20), "jpeg"), 6),
         {20, 40}},
        {"avif turned and mirrored", fixture("avif_oriented.avif"), {16, 24}},
    };

    // All decodes run at once, as an import batch starts them.
    std::vector<QThread*> resumedOn(cases.size(), nullptr);
    std::vector<QCoro::Task<Asset>> loads;
    // A task starts when it is created, so all of them are under way before the first is waited
    // for. The vector of threads has its full size by now, and the pointers into it stay valid.
    for (std::size_t i = 0; i < cases.size(); ++i)
        loads.push_back(
            loadNotingThread({cases[i].bytes, QStringLiteral("image/x-test")}, &resumedOn[i]));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Asset asset = valueOf(std::move(loads[i]));
        EXPECT_EQ(asset.width(), cases[i].natural.width());
        EXPECT_EQ(asset.height(), cases[i].natural.height());
        EXPECT_EQ(asset.blob().bytes, cases[i].bytes);
        // No format has this made-up type. It shows that the bytes decide how an image is decoded
        // and that the given type is kept as it is.
        EXPECT_EQ(asset.blob().type, "image/x-test");
        const std::optional<Blob> shown = BlobStore::instance().find(asset.url());
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->bytes, cases[i].bytes);
        // Wherever the decoding ran, the code after the wait must go on in the application's own
        // thread.
        EXPECT_EQ(resumedOn[i], QCoreApplication::instance()->thread());
        BlobStore::instance().release(asset.url());
    }
}

TEST(ImageLoader, MissingSidesTakeTheStandInSizeEachOnItsOwn)
{
    // Qt sizes an SVG without width and height by its viewBox, else by what it draws; only an
    // empty drawing or a viewBox with a zero side leaves a side at 0.
    const std::vector<SizeCase> cases = {
        {"viewBox only", svg("viewBox='0 0 40 20'"), {40, 20}},
        {"nothing drawn, no size", "<svg xmlns='http://www.w3.org/2000/svg'/>", {300, 150}},
        {"viewBox of zero width",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 0 80'/>",
         {300, 80}},
        {"viewBox of zero height",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 0'/>",
         {40, 150}},
    };
    // Each missing side is filled alone and not scaled from the other: a zero width beside a
    // height of 80 gives 300 x 80, and a zero height beside a width of 40 gives 40 x 150.
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Asset asset = valueOf(loadImageAsset({c.bytes, QStringLiteral("image/svg+xml")}));
        EXPECT_EQ(asset.width(), c.natural.width());
        EXPECT_EQ(asset.height(), c.natural.height());
        BlobStore::instance().release(asset.url());
    }
}

TEST(ImageLoader, BytesThatDoNotDecodeFailAndLeaveNoHandle)
{
    const QByteArray png = encode(quadrantImage(64, 64), "png");
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"text", "notes for the trip\n"},
        {"no bytes", {}},
        {"PNG without pixel data", pngWithoutPixels(10, 10)},
        {"PNG cut in half", png.left(png.size() / 2)},
        {"AVIF file-type box only", fixture("avif_alpha.avif").left(32)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The count is compared with its value before the load, so handles that were already alive
        // do not matter.
        const qsizetype handlesBefore = BlobStore::instance().liveCount();
        const std::optional<QString> failure =
            outcomeOf(loadImageAsset({bytes, QStringLiteral("image/png")})).failure;
        // The check has to be fatal, as the text is dereferenced next.
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith("The file could not be read as an image ("))
            << failure->toStdString();
        EXPECT_EQ(BlobStore::instance().liveCount(), handlesBefore);

        // An asset can be made of these bytes because its size is passed in. The conversion must
        // then fail with the very same message as the load.
        const Asset asset = makeAsset({bytes, QStringLiteral("image/png")}, 10, 10);
        EXPECT_EQ(outcomeOf(toPng(asset)).failure, failure);
        BlobStore::instance().release(asset.url());
    }
}

TEST(ImageLoader, HeadersClaimingTooManyPixelsAreRefusedBeforeDecoding)
{
    // 20000 x 20000 makes 400 million pixels, against the 108 million that the test of large
    // photos opens. The PNGs hold no pixels, so if decoding came first, the message would be the
    // one for unreadable files.
    const std::vector<SizeCase> cases = {
        {"PNG of 100000 x 100000", pngWithoutPixels(100000, 100000), {100000, 100000}},
        {"PNG of 20000 x 20000 (sides allowed, area not)",
         pngWithoutPixels(20000, 20000),
         {20000, 20000}},
        {"PNG of 70000 x 1 (area allowed, side not)", pngWithoutPixels(70000, 1), {70000, 1}},
        {"SVG of 100000 x 100000", svg("width='100000' height='100000'"), {100000, 100000}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype handlesBefore = BlobStore::instance().liveCount();
        EXPECT_EQ(outcomeOf(loadImageAsset({c.bytes, {}})).failure,
                  QStringLiteral("The image is too large to open (%1 x %2 pixels).")
                      .arg(c.natural.width())
                      .arg(c.natural.height()));
        EXPECT_EQ(BlobStore::instance().liveCount(), handlesBefore);
    }
}

TEST(ImageLoader, LargePhotosOpenAndDecodeInFull)
{
    // 108 megapixels: 432 MB decoded, above Qt's default allocation limit of 128 MB.
    const QSize size(12000, 9000);
    QByteArray jpeg;
    {
        // This picture takes three bytes a pixel, 324 MB. The inner block frees it before the
        // decoding needs 432 MB of its own.
        QImage photo(size, QImage::Format_RGB888);
        photo.fill(Qt::darkCyan);
        jpeg = encode(photo, "jpeg");
    }
    const Asset asset = valueOf(loadImageAsset({jpeg, QStringLiteral("image/jpeg")}));
    EXPECT_EQ(asset.width(), size.width());
    EXPECT_EQ(asset.height(), size.height());
    BlobStore::instance().release(asset.url());

    // The size passed here stands in for missing sides and is no limit; without a third argument
    // the image comes back whole.
    const DecodedImage full = decodeImage(jpeg, {300, 150});
    EXPECT_EQ(full.image.size(), size);
    EXPECT_EQ(full.naturalSize, size);
}

TEST(ImageLoader, ReducedDecodingFitsTheBoxAndKeepsTheNaturalSize)
{
    const QByteArray jpeg = withExifOrientation(encode(quadrantImage(800, 400), "jpeg"), 6);
    // The turned photo is 400 x 800, and fitting it into 100 divides both sides by 8, which gives
    // 50 x 100.
    const DecodedImage reduced = decodeImage(jpeg, {300, 150}, 100);
    EXPECT_EQ(reduced.naturalSize, QSize(400, 800));
    EXPECT_EQ(reduced.image.size(), QSize(50, 100));
    // A quarter turn clockwise brings the red top-left quadrant to the top right.
    EXPECT_TRUE(near(reduced.image.pixelColor(40, 10), Qt::red));
    // In the reduced image the red area covers the right 25 columns of the upper 50 rows, so x =
    // 40 lies inside it and x = 10 outside.
    EXPECT_TRUE(near(reduced.image.pixelColor(10, 10), Qt::green));
}

TEST(ImageToPng, JpegBecomesPngOfItsNaturalSize)
{
    const QByteArray jpeg = encode(quadrantImage(37, 23), "jpeg");
    // The asset's size stands in only for missing sides; this one is deliberately wrong.
    const Asset asset = makeAsset({jpeg, QStringLiteral("image/jpeg")}, 100, 100);
    const QImage png = decodePng(valueOf(toPng(asset)));
    BlobStore::instance().release(asset.url());

    EXPECT_EQ(png.size(), QSize(37, 23));
    // Both points lie well away from the border of the 18 x 11 red area, where JPEG blurs the
    // colours.
    EXPECT_TRUE(near(png.pixelColor(3, 3), Qt::red));
    EXPECT_TRUE(near(png.pixelColor(33, 19), Qt::green));
}

TEST(ImageToPng, AnimatedGifGivesItsFirstFrame)
{
    const Asset asset = makeAsset({fixture("two_frames.gif"), QStringLiteral("image/gif")}, 20, 10);
    const QImage png = decodePng(valueOf(toPng(asset)));
    BlobStore::instance().release(asset.url());

    EXPECT_EQ(png.size(), QSize(20, 10));
    // The tolerance is zero, so a pixel blended with or taken from a second frame of another
    // colour would fail.
    for (const QPoint at : {QPoint(0, 0), QPoint(10, 5), QPoint(19, 9)})
        EXPECT_TRUE(near(png.pixelColor(at), Qt::red, 0)) << at.x() << "," << at.y();
}

TEST(ImageToPng, MissingSidesComeFromTheAsset)
{
    // The sides differ from the loader's 300 x 150, which shows that the conversion takes them
    // from the asset. A side the file does give still wins: the zero width becomes 120 and the
    // height stays 80.
    const std::vector<SizeCase> cases = {
        {"no size", "<svg xmlns='http://www.w3.org/2000/svg'/>", {120, 90}},
        {"viewBox of zero width",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 0 80'/>",
         {120, 80}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Asset asset = makeAsset({c.bytes, QStringLiteral("image/svg+xml")}, 120, 90);
        const QImage png = decodePng(valueOf(toPng(asset)));
        BlobStore::instance().release(asset.url());
        EXPECT_EQ(png.size(), c.natural);
    }
}

TEST(ImageFormats, EveryOfferedFormatIsKnownToTheReader)
{
    // The list depends on the image plugins found at run time, so a missing plugin shows up here
    // by the name of its format.
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* format : {"png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "avif", "ico"})
        EXPECT_TRUE(formats.contains(format)) << format;
}

TEST(AvifImages, RecognisedByContentWithSizeFromTheHeader)
{
    for (const char* name : {"avif_alpha.avif", "avif_sequence.avif"}) {
        SCOPED_TRACE(name);
        QByteArray bytes = fixture(name);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The reader is given neither a format nor a file name, so the content alone can tell it.
        // Nothing is decoded before the size is asked for.
        QImageReader reader(&buffer);
        EXPECT_TRUE(reader.canRead());
        EXPECT_EQ(reader.format(), "avif");
        EXPECT_EQ(reader.size(), QSize(24, 16));
    }

    // A HEIF file of another codec names the generic brand mif1 but not avif.
    QByteArray heic("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic"
                    "\0\0\0\x08"
                    "free",
                    32);
    // The bytes are two complete boxes, 24 bytes of file type and 8 of free space, so the brands
    // are what the reader has to judge by.
    QBuffer buffer(&heic);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_NE(reader.format(), "avif");
}

struct PixelCase
{
    const char* file;
    QSize size;
    bool alpha;
    // Points inside the evenly coloured areas, with the colour expected there within the default
    // tolerance.
    std::vector<std::pair<QPoint, QColor>> pixels;
};

TEST(AvifImages, DecodesStillsDeepImagesSequencesAndOrientation)
{
    const std::vector<PixelCase> cases = {
        {"avif_alpha.avif",
         {24, 16},
         true,
         {{{2, 2}, QColor(255, 0, 0)}, {{21, 13}, QColor(0, 0, 255, 0x80)}}},
        {"avif_10bit.avif", {24, 16}, false, {{{5, 5}, QColor(0, 255, 0)}}},
        {"avif_sequence.avif",
         {24, 16},
         true,
         {{{2, 2}, QColor(255, 0, 0)}, {{21, 13}, QColor(255, 0, 0)}}},
        // Turned a quarter anti-clockwise the red quadrant is at the bottom left; flipped top to
        // bottom it is back at the top left, now 8 wide and 12 high.
        {"avif_oriented.avif",
         {16, 24},
         false,
         {{{3, 3}, QColor(255, 0, 0)},
          {{12, 3}, QColor(0, 255, 0)},
          {{3, 20}, QColor(0, 255, 0)},
          {{12, 20}, QColor(0, 255, 0)}}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.file);
        const DecodedImage decoded = decodeImage(fixture(c.file), {300, 150});
        // A wrong size ends the test, because the points below could then lie outside the image.
        ASSERT_EQ(decoded.image.size(), c.size);
        EXPECT_EQ(decoded.naturalSize, c.size);
        EXPECT_EQ(decoded.image.hasAlphaChannel(), c.alpha);
        for (const auto& [at, colour] : c.pixels)
            EXPECT_TRUE(near(decoded.image.pixelColor(at), colour)) << at.x() << "," << at.y();
    }
}

} // namespace
