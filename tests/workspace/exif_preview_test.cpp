/*
 * Builds JPEG photos with an EXIF block around a smaller preview JPEG, then checks when the
 * preview is found and which level of the photo it can stand for. The first test damages one part
 * of the block at a time and expects an empty result instead of a misread one. The second decodes
 * the preview into a level and checks its number, size, format and colour.
 */
#include "support/exif_blocks.h"
#include "workspace/exif_preview.h"
#include "workspace/image_levels.h"
#include "workspace/level_decoding.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QByteArray jpegOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Every field of the block is outside input: a preview is found only where all of it holds.
TEST(ExifPreview, FindsThePreviewOnlyWhereTheBlockHoldsTogether)
{
    const QByteArray photo = jpegOf({400, 300}, Qt::darkGreen);
    const QByteArray preview = jpegOf({160, 120}, Qt::darkGreen);
    const struct
    {
        const char* name;
        // The braces fill the block's fields in order and leave the rest at their defaults, so a
        // damaged case differs from a good one in a single field. In the wrapping case, adding
        // minus the preview's size minus one to the true length leaves -1, which an unsigned field
        // holds as its largest value.
        ExifBlock block;
        bool found;
    } cases[] = {
        {"little-endian", {preview}, true},
        {"big-endian", {preview, true}, true},
        {"upright", {preview, false, 1}, true},
        {"turned a quarter", {preview, false, 6}, false},
        {"offset past the block", {preview, false, 0, 1}, false},
        {"offset far past the block", {preview, false, 0, 1'000'000}, false},
        {"length past the block", {preview, false, 0, 0, 1}, false},
        {"length wrapping around", {preview, false, 0, 0, -qint64(preview.size()) - 1}, false},
        {"no second directory", {preview, false, 0, 0, 0, false}, false},
        {"entries past the block", {preview, false, 0, 0, 0, true, 60000}, false},
        {"a preview that is no JPEG", {QByteArray(100, 'x')}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = withExifBlock(photo, c.block);
        // The preview must come back byte for byte, not merely as a picture that looks the same.
        EXPECT_EQ(exifPreview(bytes), c.found ? preview : QByteArray());
    }
    EXPECT_TRUE(exifPreview(photo).isEmpty());
    // A start marker and an APP1 marker whose length claims 65535 bytes, with nothing after it.
    EXPECT_TRUE(exifPreview(QByteArray("\xff\xd8\xff\xe1\xff\xff", 6)).isEmpty());
    EXPECT_TRUE(exifPreview(QByteArray()).isEmpty());
    // Every cut of a good file stops inside some structure.
    const QByteArray whole = withExifBlock(photo, {preview});
    // The difference in size is what the block added, so each of these cuts ends before the block
    // is complete.
    for (qsizetype size = 0; size < whole.size() - photo.size(); ++size)
        EXPECT_TRUE(exifPreview(whole.first(size)).isEmpty()) << size;
}

TEST(ExifPreview, APreviewOfTheSameShapeBecomesTheFinestLevelWithinIt)
{
    const struct
    {
        const char* name;
        QSize photo;
        QSize preview;
        // For 4000 x 3000, level 4 is 250 x 188 and too large for a preview of 160 x 120, while
        // level 5 is 125 x 94 and fits. A level of -1 marks a preview that must be refused.
        int level;
    } cases[] = {
        {"4:3 photo, 4:3 preview", {4000, 3000}, {160, 120}, 5},
        {"3:2 photo, 3:2 preview", {6000, 4000}, {192, 128}, 5},
        {"3:2 photo, preview rounded a pixel", {6000, 4000}, {160, 107}, 6},
        {"3:2 photo, 4:3 preview with bars", {6000, 4000}, {160, 120}, -1},
        {"a preview larger than its photo", {100, 75}, {160, 120}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes =
            withExifBlock(jpegOf(c.photo, Qt::darkRed), {jpegOf(c.preview, Qt::darkRed)});
        const DecodedLevel decoded = decodePreviewLevel(bytes);
        EXPECT_EQ(decoded.failed, c.level < 0);
        if (c.level < 0)
            continue;
        EXPECT_EQ(decoded.level, c.level);
        EXPECT_EQ(decoded.natural, c.photo);
        // The image has the size of the level, not of the preview: 160 x 120 comes out as 125 x 94
        // in the first case.
        EXPECT_EQ(decoded.image.size(), levelSize(c.photo, c.level));
        EXPECT_EQ(decoded.image.format(), QImage::Format_RGB32);
        // The colour has been through JPEG, which is lossy, so it may be off by up to 3.
        EXPECT_NEAR(qRed(decoded.image.pixel(10, 10)), QColor(Qt::darkRed).red(), 3);
    }
}

} // namespace
