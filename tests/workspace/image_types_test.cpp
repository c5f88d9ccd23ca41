/*
 * Checks that imageMimeFor takes the type from the content first, then from the file name's
 * extension, and last from the system's MIME database. A single loop runs through a table of name,
 * bytes and expected type, and a failing row prints its name.
 */
#include "test_image_bytes.h"
#include "workspace/image_types.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

QImage picture()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

struct TypeCase
{
    const char* name;
    QByteArray bytes;
    const char* type;
};

TEST(ImageTypes, TheBytesNameTheTypeBeforeTheExtension)
{
    const QByteArray jpeg = encode(picture(), "jpeg");
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    // The names mislead or say nothing, so an answer taken from the name alone fails: JPEG bytes
    // called photo.png must still give image/jpeg. The blob row states its length, 7, because its
    // bytes include a zero at which a plain literal would be cut off.
    const std::vector<TypeCase> cases = {
        {"photo.png", jpeg, "image/jpeg"},
        {"download", jpeg, "image/jpeg"},
        {"shot.dat", encode(picture(), "png"), "image/png"},
        {"anim.bin", fixture("two_frames.gif"), "image/gif"},
        {"image.tmp", encode(picture(), "webp"), "image/webp"},
        {"scan", encode(picture(), "bmp"), "image/bmp"},
        {"vector.xml", svg, "image/svg+xml"},
        {"vector", "<?xml version='1.0'?>\n" + svg, "image/svg+xml"},
        {"still.heif", fixture("avif_alpha.avif"), "image/avif"},
        {"favicon", encode(picture(), "ico"), "image/x-icon"},
        // Bytes of no format the program opens keep the type of the extension.
        {"broken.jpg", "not a picture", "image/jpeg"},
        {"empty.webp", {}, "image/webp"},
        // Neither tells an image: the system's database, else no type.
        {"notes.txt", "a line of text\n", "text/plain"},
        {"data.xml", "<?xml version='1.0'?>\n<list><item/></list>", "application/xml"},
        {"blob", QByteArray("\x01\x02\x03\xfe\xff\x00\x10", 7), "application/octet-stream"},
    };
    for (const TypeCase& c : cases)
        EXPECT_EQ(imageMimeFor(QString::fromLatin1(c.name), c.bytes), QString::fromLatin1(c.type))
            << c.name;
}

} // namespace
