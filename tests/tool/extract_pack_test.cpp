/*
 * Runs extract and pack on small projects and image files made in the test's folder, and checks
 * the exit status, the messages, and the names and bytes left on disk. Packed projects are read
 * back with readProject(), so they are judged by their images, items and title and not by the raw
 * file. The later tests also call readImageFile(), extensionForMime() and extractedNames()
 * directly, for reading limits and naming rules that a command's output shows less plainly.
 */
#include "model/doc.h"
#include "tool/extracted_names.h"
#include "tool/image_file.h"
#include "tool/tool_test_support.h"

#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

class ExtractAndPack : public ToolTest
{
protected:
    // The images a project file stores, their bytes sorted, for comparing files image by image.
    static QList<QByteArray> storedBytes(const QString& file)
    {
        QList<QByteArray> bytes;
        for (const StoredImage& image : readProject(contents(file), QString()).images)
            bytes.append(image.blob.bytes);
        // Pack stores images in the order it takes the files, which need not be the order of the
        // project they were extracted from.
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    }

    static ProjectContent read(const QString& file) { return readProject(contents(file), {}); }
};

// Extracts a board and packs the folder again. The three images differ in format, and one is half
// transparent, so an image encoded anew on the way would show as different bytes.
TEST_F(ExtractAndPack, ExtractedImagesPackIntoAProjectWithTheSameImageBytes)
{
    QImage wide(2000, 1000, QImage::Format_ARGB32);
    wide.fill(QColor(0, 128, 255, 128));
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">)"
                           R"(<rect width="40" height="20" fill="red"/></svg>)";
    // The images are stored as wide, photo, logo, the reverse of their names' order, so the checks
    // below can tell the project's order from the folder's.
    const QString board = put(
        u"board.olvarent"_s,
        projectOf(u"Board"_s,
                  {Item{u"i1"_s, u"wide"_s, 0, 0, 200, 100}, Item{u"i2"_s, u"photo"_s, 0, 0, 9, 9},
                   Item{u"i3"_s, u"logo"_s, 0, 0, 40, 20}},
                  {storedAsset(u"wide"_s, encodedImage(wide, "PNG"), u"image/png"_s, 2000, 1000),
                   storedAsset(u"photo"_s, solidImage(90, 90, Qt::green, "JPEG"), u"image/jpeg"_s,
                               90, 90),
                   storedAsset(u"logo"_s, svg, u"image/svg+xml"_s, 40, 20)}));

    const QString folder = path(u"images"_s);
    const ToolRun extracted = run({u"extract"_s, board, folder});
    EXPECT_EQ(extracted.status, TOOL_OK) << extracted.err;
    EXPECT_EQ(extracted.err, QByteArray());
    EXPECT_EQ(namesUnder(folder), (QStringList{u"logo.svg"_s, u"photo.jpg"_s, u"wide.png"_s}));
    // The files written are listed on standard output in the order the project stores them.
    EXPECT_EQ(extracted.out,
              (folder + u"/wide.png\n"_s + folder + u"/photo.jpg\n"_s + folder + u"/logo.svg\n"_s)
                  .toUtf8());

    const QString packed = path(u"Packed again.olvarent"_s);
    const ToolRun pack = run({u"pack"_s, packed, folder});
    EXPECT_EQ(pack.status, TOOL_OK) << pack.err;
    EXPECT_EQ(pack.err, QByteArray());
    EXPECT_EQ(storedBytes(packed), storedBytes(board));
    const ProjectContent content = read(packed);
    // The title is the file's name without its extension.
    EXPECT_EQ(content.title, u"Packed again"_s);
    ASSERT_EQ(content.items.size(), 3);
    // In the folder's name order, with each image's own type.
    QStringList types;
    for (const StoredImage& image : content.images)
        types.append(image.blob.type);
    EXPECT_EQ(types, (QStringList{u"image/svg+xml"_s, u"image/jpeg"_s, u"image/png"_s}));
}

TEST_F(ExtractAndPack, PackPlacesImagesAsAnImportIntoTheDefaultViewDoes)
{
    // A 2000 x 1000 image is made to fit 80 % of the 800 x 600 view: 640 x 320, centred on
    // (400, 300); the 100 x 50 one keeps its size, 16 px to its right; the row is centred.
    const QString wide = put(u"a.png"_s, solidImage(2000, 1000, Qt::blue, "PNG"));
    const QString small = put(u"b.png"_s, solidImage(100, 50, Qt::red, "PNG"));
    const QString packed = path(u"row.olvarent"_s);
    // The base class is named because the variable run hides the method of the same name, here and
    // in the tests below.
    const ToolRun run = ToolTest::run({u"pack"_s, packed, wide, small});
    EXPECT_EQ(run.status, TOOL_OK) << run.err;
    const ProjectContent content = read(packed);
    ASSERT_EQ(content.items.size(), 2);
    const Item& first = content.items[0];
    const Item& second = content.items[1];
    // 80 % of the view is 640 x 480, and the smaller of 640/2000 and 480/1000 gives the scale
    // 0.32. The row is 640 + 16 + 100 = 756 wide, so it starts at (800 - 756) / 2 = 22 and the
    // second image at 22 + 640 + 16 = 678. Centred on y = 300, their tops are at 300 - 160 = 140
    // and 300 - 25 = 275.
    EXPECT_EQ(std::tuple(first.x, first.y, first.w, first.h), std::tuple(22, 140, 640, 320));
    EXPECT_EQ(std::tuple(second.x, second.y, second.w, second.h), std::tuple(678, 275, 100, 50));
    EXPECT_EQ(content.view, View{});
    ASSERT_EQ(content.images.size(), 2);
    // The image keeps its own size in pixels; only the item is scaled down.
    EXPECT_EQ(std::pair(content.images[0].width, content.images[0].height),
              std::pair(2000., 1000.));
}

TEST_F(ExtractAndPack, PackTakesAFoldersFilesInNameOrderWithNumbersAsNumbers)
{
    // Each image is as many pixels wide as its number. Images this small are not scaled, so an
    // item's width tells which file it came from. Sorted as plain text, the order would be 1, 10,
    // 2.
    for (int n : {10, 2, 1})
        put(u"photos/photo%1.png"_s.arg(n), solidImage(n, 1, Qt::red, "PNG"));
    // A hidden file and one in a subfolder are not taken; their widths, 7 and 8, would show up in
    // the list.
    put(u"photos/.hidden.png"_s, solidImage(7, 1, Qt::red, "PNG"));
    put(u"photos/inner/deeper.png"_s, solidImage(8, 1, Qt::red, "PNG"));
    const QString packed = path(u"photos.olvarent"_s);
    const ToolRun run = ToolTest::run({u"pack"_s, packed, path(u"photos"_s)});
    EXPECT_EQ(run.status, TOOL_OK) << run.err;
    QList<double> widths;
    for (const Item& item : read(packed).items)
        widths.append(item.w);
    EXPECT_EQ(widths, (QList<double>{1, 2, 10}));
}

TEST_F(ExtractAndPack, PackLeavesOutWhatIsNoImageAndSaysSoWithTheImportsMessage)
{
    const QString image = put(u"image.png"_s, solidImage(4, 4, Qt::red, "PNG"));
    const QString notes = put(u"notes.txt"_s, "shopping list");
    const QString text = put(u"more.png"_s, "not a picture");
    const QString missing = path(u"missing.png"_s);
    const QString packed = path(u"partial.olvarent"_s);
    // The good image stands between bad ones, so pack must go on after a failure. It still ends
    // with the failed status although it writes the project.
    const ToolRun run = ToolTest::run({u"pack"_s, packed, notes, image, missing, text});
    EXPECT_EQ(run.status, TOOL_FAILED);
    EXPECT_EQ(run.out, QByteArray());
    const QList<QByteArray> lines = run.err.split('\n');
    // Three lines for the files left out, one with their count, and the empty piece after the last
    // newline.
    ASSERT_EQ(lines.size(), 5) << run.err;
    // Only the start is compared here, whereas the system's message for the missing file is
    // compared whole.
    EXPECT_TRUE(lines[0].startsWith("olvarent-tool: " + notes.toUtf8() +
                                    ": The file could not be read as an image"))
        << lines[0];
    EXPECT_EQ(lines[1],
              "olvarent-tool: " + missing.toUtf8() + ": No such file or directory (os error 2)");
    EXPECT_TRUE(lines[2].startsWith("olvarent-tool: " + text.toUtf8() + ": ")) << lines[2];
    EXPECT_EQ(lines[3], "olvarent-tool: 3 files could not be read as an image");
    // The project holds what could be read.
    EXPECT_EQ(storedBytes(packed), QList<QByteArray>{contents(image)});
}

TEST_F(ExtractAndPack, PackCountsEveryFileLeftOutWhetherUnreadOrNoImage)
{
    const QString image = put(u"image.png"_s, solidImage(4, 4, Qt::red, "PNG"));
    const QString fake = put(u"fake.png"_s, "not a picture");
    const QString missing = path(u"missing.png"_s);
    // The first case checks the singular "1 file". /dev/zero never ends, so reading it to its end
    // would hang; it has to be turned away and counted like the others.
    const struct
    {
        QStringList files;
        QByteArray summary;
    } cases[] = {
        {{image, missing}, "olvarent-tool: 1 file could not be read as an image"},
        {{image, fake, missing}, "olvarent-tool: 2 files could not be read as an image"},
        {{missing, image, u"/dev/zero"_s, fake},
         "olvarent-tool: 3 files could not be read as an image"},
    };
    for (const auto& c : cases) {
        const QString packed = path(u"counted.olvarent"_s);
        // Pack refuses to replace a file, so the project of the case before must go first.
        QFile::remove(packed);
        const ToolRun run = ToolTest::run(QStringList{u"pack"_s, packed} + c.files);
        EXPECT_EQ(run.status, TOOL_FAILED);
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        // Every case has exactly one good image, so the lines for the others plus the summary come
        // to the number of files: with four files, three lines and one.
        EXPECT_EQ(lines.size(), c.files.size()) << run.err;
        EXPECT_EQ(lines.last(), c.summary) << run.err;
        EXPECT_EQ(storedBytes(packed), QList<QByteArray>{contents(image)});
    }
}

TEST_F(ExtractAndPack, PackWritesNothingWhenNoFileIsAnImage)
{
    const QString notes = put(u"notes.txt"_s, "shopping list");
    const QString packed = path(u"none.olvarent"_s);
    const ToolRun run = ToolTest::run({u"pack"_s, packed, notes});
    EXPECT_EQ(run.status, TOOL_FAILED);
    // The summary still comes before the line that says why there is no project.
    EXPECT_TRUE(run.err.endsWith("olvarent-tool: 1 file could not be read as an image\n"
                                 "olvarent-tool: " +
                                 packed.toUtf8() + ": no image to pack; nothing was written\n"))
        << run.err;
    EXPECT_FALSE(QFileInfo::exists(packed));
}

TEST_F(ExtractAndPack, NeitherCommandReplacesAFile)
{
    const QString image = put(u"image.png"_s, solidImage(4, 4, Qt::red, "PNG"));
    // The images give the names a.png and b.gif, in this order, so the clash arranged below is met
    // only at the second one.
    const QString existing = put(
        u"board.olvarent"_s, projectOf(u"Board"_s, {},
                                       {storedAsset(u"a"_s, contents(image), u"image/png"_s, 4, 4),
                                        storedAsset(u"b"_s, "bytes", u"image/gif"_s, 4, 4)}));
    const QByteArray before = contents(existing);
    const ToolRun pack = run({u"pack"_s, existing, image});
    EXPECT_EQ(pack.status, TOOL_FAILED);
    EXPECT_EQ(pack.err, "olvarent-tool: " + existing.toUtf8() +
                            ": already exists; pack never replaces a file\n");
    EXPECT_EQ(contents(existing), before);

    // The second image's name is taken: not even the first is written.
    const QString folder = path(u"out"_s);
    put(u"out/b.gif"_s, "mine");
    const ToolRun extract = run({u"extract"_s, existing, folder});
    EXPECT_EQ(extract.status, TOOL_FAILED);
    EXPECT_EQ(extract.err, "olvarent-tool: " + folder.toUtf8() +
                               "/b.gif: already exists; nothing was extracted\n");
    // An a.png here would mean that extract writes before it has checked all the names.
    EXPECT_EQ(namesUnder(folder), QStringList{u"b.gif"_s});
    EXPECT_EQ(contents(folder + u"/b.gif"_s), "mine");

    // A plain file given where the folder should be is refused as well.
    const ToolRun intoFile = run({u"extract"_s, existing, image});
    EXPECT_EQ(intoFile.status, TOOL_FAILED);
    EXPECT_EQ(intoFile.err, "olvarent-tool: " + image.toUtf8() + ": not a folder\n");
}

// Ids come from the project file and may hold anything. Slashes and backslashes become "_", and so
// does a leading dot: "../escape" turns into "_._escape" and ".." into "_.", and an empty id
// becomes "image". "Same" and "same" would be one file where case does not count, so the second
// gets a number.
TEST_F(ExtractAndPack, ExtractKeepsEveryImageInsideTheFolderWhateverItsId)
{
    QList<Asset> assets;
    // Each image's bytes are its own id, so a file's contents tell which image it came from.
    for (const QString& id : {u"../escape"_s, u"/etc/passwd"_s, u".."_s, u""_s, u"a/b\\c"_s,
                              u".hidden"_s, u"Same"_s, u"same"_s})
        assets.append(storedAsset(id, id.toUtf8(), u"image/png"_s, 1, 1));
    const QString board = put(u"hostile.olvarent"_s, projectOf(u"Hostile"_s, {}, assets));
    const QString folder = path(u"deep/out"_s);
    const ToolRun run = ToolTest::run({u"extract"_s, board, folder});
    EXPECT_EQ(run.status, TOOL_OK) << run.err;
    // The whole test folder is listed, not just the target. The target lies two levels deep, so a
    // file put beside it by "../" would appear in the list.
    EXPECT_EQ(
        namesUnder(m_dir.path()),
        (QStringList{u"deep"_s, u"deep/out"_s, u"deep/out/Same.png"_s, u"deep/out/_..png"_s,
                     u"deep/out/_._escape.png"_s, u"deep/out/_etc_passwd.png"_s,
                     u"deep/out/_hidden.png"_s, u"deep/out/a_b_c.png"_s, u"deep/out/image.png"_s,
                     u"deep/out/same-2.png"_s, u"hostile.olvarent"_s}));
    EXPECT_EQ(contents(folder + u"/_._escape.png"_s), "../escape");
    EXPECT_EQ(contents(folder + u"/same-2.png"_s), "same");
}

TEST_F(ExtractAndPack, AFileThatIsNoImageIsNotReadWhole)
{
    const QString video = path(u"video.png"_s);
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file of 1 GiB that holds nothing but zeros, made without writing them.
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    const ImageFile read = readImageFile(video);
    EXPECT_TRUE(read.failure.startsWith(u"The file could not be read as an image"_s))
        << read.failure.toStdString();
    EXPECT_EQ(read.bytes, QByteArray());
    // The first 64 KiB, 65536 bytes, are enough to tell that this is no image, and nothing more is
    // read.
    EXPECT_EQ(read.bytesRead, 64 << 10);

    QImage picture(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    }
    const QByteArray large = encodedImage(picture, "PNG");
    // The picture has to be larger than that first part, or the checks below would not show that a
    // real image is read on to its end.
    ASSERT_GT(large.size(), 64 << 10);
    const ImageFile image = readImageFile(put(u"large.png"_s, large));
    EXPECT_EQ(image.failure, QString());
    EXPECT_EQ(image.bytes, large);

    const ImageFile device = readImageFile(u"/dev/zero"_s);
    // The message differs from the one for a file that is no image: the device is refused for what
    // it is, not for its bytes.
    EXPECT_EQ(device.failure, u"not a regular file"_s);
}

// The extension is not simply the part after the slash: jpeg gives jpg, svg+xml gives svg and
// x-icon gives ico, and case does not count. Unknown types give bin, so a type such as "../../x"
// brings no path into a file's name.
TEST(ExtractedNames, ExtensionsFollowTheMimeType)
{
    const struct
    {
        QString mime;
        QString extension;
    } cases[] = {
        {u"image/png"_s, u"png"_s},
        {u"image/jpeg"_s, u"jpg"_s},
        {u"IMAGE/GIF"_s, u"gif"_s},
        {u"image/svg+xml"_s, u"svg"_s},
        {u"image/avif"_s, u"avif"_s},
        {u"image/x-icon"_s, u"ico"_s},
        {u"image/webp"_s, u"webp"_s},
        {u"image/bmp"_s, u"bmp"_s},
        {u""_s, u"bin"_s},
        {u"../../x"_s, u"bin"_s},
        {u"application/octet-stream"_s, u"bin"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extensionForMime(c.mime), c.extension) << c.mime.toStdString();
}

TEST(ExtractedNames, LongIdsAreCutAndCollisionsNumbered)
{
    const QString longId(300, u'x');
    // The first two ids become the same 100 letters once cut, so the second gets "-2", which is
    // added beyond the 100. The id "image-2" and the empty one, which becomes "image", do not
    // clash and stay unnumbered. A letter outside ASCII becomes "_". The blobs are empty because
    // the names follow from id and type.
    const QStringList names =
        extractedNames({StoredImage{longId, Blob{{}, u"image/png"_s}, 1, 1},
                        StoredImage{longId + u"y"_s, Blob{{}, u"image/png"_s}, 1, 1},
                        StoredImage{u"image-2"_s, Blob{{}, u"image/png"_s}, 1, 1},
                        StoredImage{u""_s, Blob{{}, u"image/png"_s}, 1, 1},
                        StoredImage{u"\u00e9"_s, Blob{{}, u"image/png"_s}, 1, 1}});
    EXPECT_EQ(names, (QStringList{QString(100, u'x') + u".png"_s, QString(100, u'x') + u"-2.png"_s,
                                  u"image-2.png"_s, u"image.png"_s, u"_.png"_s}));
}

} // namespace
