/*
 * Builds boards in memory, stores them as project files and checks which images a thumbnail draws,
 * in which colours, and how many bytes of the project are read for it. The usual path is to add
 * images and items to the fixture's `doc`, encode and store it with `put`, `run` the thumbnail
 * command, then load the PNG and compare pixels at places worked out from `frameForThumbnail`.
 * Photos are built so that their preview and their full picture differ in colour, which makes a
 * pixel tell which of the two was used. One test chooses sources without drawing, and the last
 * starts the built program from its desktop entry.
 */
#include "drawing/palette.h"
#include "support/exif_blocks.h"
#include "support/process_io.h"
#include "tool/board_frame.h"
#include "tool/board_picture.h"
#include "tool/draw_test_support.h"
#include "tool/thumbnail_choice.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A document whose images are made of the given number of bytes (they are never decoded here).
struct Thumbnails : ToolTest
{
    Doc doc{QStringLiteral("Board")};

    // The palette is reached through `instance()` and outlives the fixture, so its scheme is set
    // to Dark for whichever test comes next.
    ~Thumbnails() override
    {
        doc.dispose();
        Palette::instance().setScheme(Scheme::Dark);
    }

    // The type and the 100 by 100 size are merely declared; the bytes are a run of 'x'. Equal
    // lengths give equal bytes, and cases with two 40-byte images still expect a flag for each.
    QString bytesImage(qsizetype length)
    {
        return addImage(doc, QByteArray(length, 'x'), "image/png", QSize(100, 100));
    }
};

TEST_F(Thumbnails, DrawEveryImageWithAnItemInTheThumbnail)
{
    struct Case
    {
        const char* name;
        // Per image: its bytes and the widths of the items that show it, a hundred high.
        QList<std::pair<qsizetype, QList<double>>> images;
        // One flag per image, in the order of `images`, however many items show it.
        QList<bool> drawn;
    };
    // In the thin case the board is 5010.01 wide, so at 256 pixels the 0.01 wide item covers about
    // 0.0005 of a pixel and must still count as drawn.
    const QList<Case> cases = {
        {"large and small alike", {{60, {500}}, {50, {300}}, {30, {100}}}, {true, true, true}},
        {"many bytes as few", {{qsizetype(20) << 20, {300}}, {10, {300}}}, {true, true}},
        {"an item thinner than a pixel", {{40, {5000}}, {40, {0.01}}}, {true, true}},
        {"an image of several items counts once", {{40, {300, 300}}, {40, {300}}}, {true, true}},
    };
    for (const Case& c : cases) {
        // The cases share one `doc`, so the items of the case before are taken off first; the
        // expected flags cover the images of the current case alone.
        doc.setItems({});
        ItemList items;
        double x = 0;
        for (const auto& [length, widths] : c.images) {
            const QString id = bytesImage(length);
            for (const double width : widths) {
                // The list's size before the append serves as a unique id. Items stand in a row
                // with gaps of 10: widths 300, 300 and 300 start at 0, 310 and 620.
                items.append({QString::number(items.size()), id, x, 0, width, 100});
                x += width + 10;
            }
        }
        doc.setItems(items);
        IndexedProject project(put(QStringLiteral("board.olvarent"), encodeProject(doc)));
        const BoardFrame frame = frameForThumbnail(project.index().content.items, 256);
        const ThumbnailSources sources = thumbnailSources(project.index().content, frame);
        // The images are stored in the order they were added, which is the order above.
        EXPECT_EQ(sources.drawn, c.drawn) << c.name;
        EXPECT_EQ(sources.visible, std::count(c.drawn.begin(), c.drawn.end(), true)) << c.name;
    }
}

// `run` calls the tool inside the test's own process, so readings of `bytesRead` just before and
// after it take in the tool's reads. Nothing else that reads much may come between them.
TEST_F(Thumbnails, ReadTheHeaderAndEachImageOnceAndDrawWhatDoesNotDecodeAsTheWindowDoes)
{
    const QString red = addImage(doc, solidImage(60, 60, Qt::red, "PNG"), "image/png", {60, 60});
    // Many bytes that are no image: read, and drawn as an image that does not decode.
    constexpr qint64 LARGE = qint64(20) << 20;
    const QString large = bytesImage(LARGE);
    // The board spans 900 by 600, with its upper right corner empty: the red item ends at 600
    // across and the other starts 400 down.
    doc.setItems({{"red", red, 0, 0, 600, 600}, {"large", large, 700, 400, 200, 200}});
    const QString project = put(QStringLiteral("board.olvarent"), encodeProject(doc));
    const QString out = path(QStringLiteral("thumbnail.png"));

    const std::optional<qint64> before = bytesRead();
    const ToolRun result = run({"thumbnail", "-s", "100", project, out});
    const std::optional<qint64> after = bytesRead();
    ASSERT_EQ(result.status, TOOL_OK) << result.err;
    // A reading may be missing, in which case the byte limits are skipped and the drawing is still
    // checked.
    if (before && after) {
        // The lower limit shows that the 20 MiB were read, the upper one that they were not read
        // twice: a second pass would reach 40 MiB, well over the 24 allowed.
        EXPECT_GE(*after - *before, LARGE);
        EXPECT_LT(*after - *before, LARGE + (qint64(4) << 20));
    }

    const QImage thumbnail(out);
    const BoardFrame frame = frameForThumbnail(doc.items(), 100);
    ASSERT_EQ(thumbnail.size(), frame.size);
    EXPECT_EQ(thumbnail.width(), 100);
    // Board to pixel: scale by the zoom first, then add the view's offset, which is in pixels.
    // With a zoom of 0.1 and no offset, (300, 300) would be pixel (30, 30).
    const auto at = [&](QPointF board) {
        const QPointF point = board * frame.view.zoom + QPointF(frame.view.x, frame.view.y);
        return thumbnail.pixelColor(point.toPoint());
    };
    // Both points are the centres of their items, away from blended edges. Alpha 0 means that the
    // undecodable image leaves its place transparent.
    EXPECT_EQ(at({300, 300}), QColor(Qt::red));
    EXPECT_EQ(at({800, 500}).alpha(), 0);
    // Nothing behind the items.
    EXPECT_EQ(thumbnail.pixelColor(thumbnail.width() - 1, 0).alpha(), 0);
}

// A photo of noise around a colour, large in bytes, whose EXIF block holds a preview of another.
QByteArray cameraPhoto(QColor colour, QColor preview, int seed)
{
    QImage photo(1600, 1200, QImage::Format_RGB32);
    // Unsigned arithmetic wraps, so the sequence is well defined and the same seed gives the same
    // photo on each run.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The top seven bits give 0 to 127, so the noise runs from -64 to 63. It is shared by
            // the three channels of a pixel.
            const int noise = int(state >> 25) - 64;
            // `qRgb` keeps the low eight bits of a channel, so without the clamp -1 would turn
            // into 255. From (0, 0, 160), red ends up in 0 to 63 and blue in 96 to 223.
            line[x] = qRgb(std::clamp(colour.red() + noise, 0, 255),
                           std::clamp(colour.green() + noise, 0, 255),
                           std::clamp(colour.blue() + noise, 0, 255));
        }
    }
    QImage small(160, 120, QImage::Format_RGB32);
    small.fill(preview);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // High quality keeps the noise, which compresses badly; the tests rely on the file being
    // large.
    writer.setQuality(97);
    // An ASSERT would not compile here, as it returns from the function without a value.
    EXPECT_TRUE(writer.write(photo));
    return withExifBlock(buffer.data(), {encodedImage(small, "JPG")});
}

TEST_F(Thumbnails, ShowEveryImageAndReadPhotosOnlyToTheirPreview)
{
    constexpr int PHOTOS = 10;
    qint64 stored = 0;
    ItemList items;
    for (int i = 0; i < PHOTOS; ++i) {
        // The photo is blue and its preview red with a green share of 20 times the index, so a
        // pixel shows both which picture was used and whose it is.
        const QByteArray photo = cameraPhoto(QColor(0, 0, 160), QColor(200, 20 * i, 0), i);
        stored += photo.size();
        const QString id = addImage(doc, photo, "image/jpeg", {1600, 1200});
        // Ten photos 1700 apart make a board 16900 wide. At 512 pixels each is at most about 48
        // wide, less than the 160 of its preview.
        items.append({QString::number(i), id, i * 1700.0, 0, 1600, 1200});
    }
    // Far more bytes than their heads.
    ASSERT_GT(stored, 4 * (PHOTOS * PREVIEW_HEAD + (qint64(1) << 20)));
    // A PNG has no preview: it is read whole.
    const QString red = addImage(doc, solidImage(60, 60, Qt::red, "PNG"), "image/png", {60, 60});
    items.append({"red", red, 0, 1300, 1600, 1200});
    doc.setItems(items);
    const QString project = put(QStringLiteral("board.olvarent"), encodeProject(doc));
    const QString out = path(QStringLiteral("thumbnail.png"));

    const std::optional<qint64> before = bytesRead();
    const ToolRun result = run({"thumbnail", "-s", "512", project, out});
    const std::optional<qint64> after = bytesRead();
    ASSERT_EQ(result.status, TOOL_OK) << result.err;
    if (before && after) {
        // The stored photos were asserted to exceed four times this limit, so reading them whole
        // would break it. The spare 1 MiB is for the header, the PNG and other small reads.
        EXPECT_LT(*after - *before, PHOTOS * PREVIEW_HEAD + (qint64(1) << 20));
    }
    const QImage thumbnail(out);
    const BoardFrame frame = frameForThumbnail(doc.items(), 512);
    ASSERT_EQ(thumbnail.size(), frame.size);
    for (const Item& item : std::as_const(doc.items())) {
        const QPointF middle = QPointF(item.x + item.w / 2, item.y + item.h / 2) * frame.view.zoom +
                               QPointF(frame.view.x, frame.view.y);
        const QColor shown = thumbnail.pixelColor(middle.toPoint());
        // The id of a photo's item is its index, from which the preview's colour is worked out
        // again. "red" is no number and `toInt` would give 0, so it is told apart first.
        const QColor expected =
            item.id == "red" ? QColor(Qt::red) : QColor(200, 20 * item.id.toInt(), 0);
        // The differences of the channels are summed, leaving room for JPEG loss and scaling:
        // (196, 43, 2) against (200, 40, 0) gives 9 and passes.
        EXPECT_LE(std::abs(shown.red() - expected.red()) +
                      std::abs(shown.green() - expected.green()) +
                      std::abs(shown.blue() - expected.blue()),
                  12)
            << item.id.toStdString() << ": " << shown.name().toStdString();
    }
}

// The photo fills a thumbnail 1024 wide, far beyond its 160 wide preview, so the blue of the full
// picture must appear instead of the preview's red.
TEST_F(Thumbnails, ReadAPhotoWholeWhereItsPreviewIsSmallerThanItsItem)
{
    const QString id = addImage(doc, cameraPhoto(QColor(0, 0, 160), QColor(200, 0, 0), 1),
                                "image/jpeg", {1600, 1200});
    doc.setItems({{"photo", id, 0, 0, 1600, 1200}});
    const QString project = put(QStringLiteral("board.olvarent"), encodeProject(doc));
    const QString out = path(QStringLiteral("thumbnail.png"));
    const ToolRun result = run({"thumbnail", "-s", "1024", project, out});
    ASSERT_EQ(result.status, TOOL_OK) << result.err;
    const QImage thumbnail(out);
    const QColor shown = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
    // The limits are wide because of the noise: clamping lifts the photo's red to about 16 on
    // average, while its blue stays near 160. The preview would give about 200 and 0.
    EXPECT_LT(shown.red(), 60) << shown.name().toStdString();
    EXPECT_GT(shown.blue(), 100) << shown.name().toStdString();
}

// A JPEG of one colour without a preview, made `padding` bytes larger by application segments
// that decoders skip, as a photo's bytes are large.
QByteArray paddedJpeg(QColor colour, qint64 padding)
{
    const QByteArray plain = solidImage(400, 300, colour, "JPG");
    // A JPEG starts with a two-byte marker that must stay first; the segments go between it and
    // the rest.
    QByteArray padded = plain.left(2);
    // A segment's 16-bit length counts its own two bytes, so 65533 bytes of content is the most it
    // can hold.
    constexpr int SEGMENT = 65533;
    // Whole segments are added until `padding` is reached, so the result may be larger: 3 MiB
    // takes 49 segments, as 48 fall 144 bytes short.
    for (qint64 added = 0; added < padding; added += SEGMENT) {
        padded += QByteArray("\xff\xef", 2);
        padded += char((SEGMENT + 2) >> 8);
        padded += char((SEGMENT + 2) & 0xff);
        padded += QByteArray(SEGMENT, '\0');
    }
    return padded + plain.mid(2);
}

TEST_F(Thumbnails, DrawEveryImageOfABoardOfPhotosReadingEachOnce)
{
    // Each image's colour where its item shows it; the camera's photo shows its preview's.
    QList<QColor> colours;
    ItemList items;
    qint64 decoded = 0;
    // Fills rows of four with gaps of 20; item 5 lands in column 1 of row 1, at (420, 320).
    // Appending to both lists together keeps `colours[i]` the colour of `items[i]`.
    const auto place = [&](const QString& id, QColor colour) {
        const int n = int(items.size());
        items.append({QString::number(n), id, (n % 4) * 420.0, (n / 4) * 320.0, 400, 300});
        colours.append(colour);
    };
    // Photos without previews, more bytes in all than a few whole ones.
    for (int i = 0; i < 5; ++i) {
        const QColor colour(40 * i, 200 - 30 * i, 90);
        const QByteArray photo = paddedJpeg(colour, qint64(3) << 20);
        // Sums the bytes that have to be read whole. The camera's photo is left out, since its
        // preview is enough.
        decoded += photo.size();
        place(addImage(doc, photo, "image/jpeg", {400, 300}), colour);
    }
    const QByteArray png = solidImage(40, 30, Qt::red, "PNG");
    decoded += png.size();
    place(addImage(doc, png, "image/png", {40, 30}), Qt::red);
    const QByteArray camera = cameraPhoto(QColor(0, 0, 160), QColor(230, 200, 0), 3);
    // Makes the upper limit below meaningful: were this photo read whole, it alone would use up
    // more than the 1 MiB to spare.
    ASSERT_GT(camera.size(), qint64(1) << 20);
    place(addImage(doc, camera, "image/jpeg", {1600, 1200}), QColor(230, 200, 0));
    doc.setItems(items);
    const QString project = put(QStringLiteral("board.olvarent"), encodeProject(doc));
    const QString out = path(QStringLiteral("thumbnail.png"));

    const std::optional<qint64> before = bytesRead();
    const ToolRun result = run({"thumbnail", "-s", "256", project, out});
    const std::optional<qint64> after = bytesRead();
    ASSERT_EQ(result.status, TOOL_OK) << result.err;
    if (before && after) {
        // The photos and the PNG whole, the camera's photo to its preview.
        EXPECT_GE(*after - *before, decoded);
        EXPECT_LT(*after - *before, decoded + (qint64(1) << 20));
    }
    const QImage thumbnail = QImage(out).convertToFormat(QImage::Format_ARGB32);
    const BoardFrame frame = frameForThumbnail(doc.items(), 256);
    ASSERT_EQ(thumbnail.size(), frame.size);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        // The rectangle is rounded outwards and then drawn in by two pixels a side, which leaves
        // out edges blended with the background.
        const QRect area =
            QRectF(QPointF(item.x, item.y) * frame.view.zoom + QPointF(frame.view.x, frame.view.y),
                   QSizeF(item.w, item.h) * frame.view.zoom)
                .toAlignedRect()
                .adjusted(2, 2, -2, -2);
        // An empty area would leave `worst` at 0 and pass without looking at a pixel.
        ASSERT_GT(area.width(), 10) << i;
        int worst = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor shown = thumbnail.pixelColor(x, y);
                // Missing opacity counts as error too, so an item that was not drawn scores at
                // least 255.
                worst = std::max(worst, std::abs(shown.red() - colours[i].red()) +
                                            std::abs(shown.green() - colours[i].green()) +
                                            std::abs(shown.blue() - colours[i].blue()) +
                                            (255 - shown.alpha()));
            }
        }
        EXPECT_LE(worst, 12) << "item " << i;
    }
}

// The entry's keys, as a file manager reads them.
QHash<QString, QString> thumbnailerEntry()
{
    QFile file(QStringLiteral(OLVARENT_THUMBNAILER));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), "[Thumbnailer Entry]");
    QHash<QString, QString> keys;
    // The value is all that follows the first '=', so later ones in a command line are kept.
    for (const QString& line : lines.mid(1))
        keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return keys;
}

TEST_F(Thumbnails, TheThumbnailerEntryRunsTheToolAsAFileManagerDoes)
{
    const QString image =
        addImage(doc, encodedImage(gradient(400, 300), "JPG"), "image/jpeg", {400, 300});
    doc.setItems({{"a", image, 0, 0, 400, 300}, {"b", image, 420, 0, 200, 150}});
    // Both file names hold a space, so a path split into two arguments would make the run fail.
    const QString project = put(QStringLiteral("my board.olvarent"), encodeProject(doc));
    const QString out = path(QStringLiteral("thumbnail output.png"));

    const QHash<QString, QString> entry = thumbnailerEntry();
    EXPECT_EQ(entry.value("MimeType"), "application/x-olvarent;");
    // Looking in the built tool's folder alone keeps an installed copy on the PATH from being
    // tested instead.
    const QStringList folders{QFileInfo(QStringLiteral(OLVARENT_TOOL_EXE)).absolutePath()};
    ASSERT_FALSE(QStandardPaths::findExecutable(entry.value("TryExec"), folders).isEmpty());
    // Field codes stand for whole arguments, whatever the paths hold.
    QStringList arguments = entry.value("Exec").split(u' ', Qt::SkipEmptyParts);
    // The codes are replaced after the line was split at spaces, so a path with spaces remains one
    // argument.
    for (QString& argument : arguments) {
        if (argument == "%s")
            argument = "128";
        else if (argument == "%i")
            argument = project;
        else if (argument == "%o")
            argument = out;
    }
    const QString program = QStandardPaths::findExecutable(arguments.takeFirst(), folders);
    ASSERT_FALSE(program.isEmpty());

    // File managers run thumbnailers in the user's environment, often in a sandbox without the
    // display, where a session may still name Qt's platform for its programs.
    const QList<std::optional<QString>> platforms = {std::nullopt, QStringLiteral("wayland"),
                                                     QStringLiteral("xcb")};
    for (const std::optional<QString>& platform : platforms) {
        const std::string name = platform.value_or(QStringLiteral("no platform")).toStdString();
        // A thumbnail left by the round before would otherwise let a run that writes nothing pass.
        QFile::remove(out);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), *platform);
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(program, arguments);
        // Also false when the program could not be started, not only when it takes over a minute.
        ASSERT_TRUE(tool.waitForFinished(60000)) << name;
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(tool.exitCode(), 0) << name << ": " << tool.readAllStandardError();

        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << name;
        // The eight bytes are the PNG signature, checked in the raw file before Qt decodes it.
        EXPECT_EQ(written.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8)) << name;
        const QImage thumbnail(out, "PNG");
        EXPECT_EQ(thumbnail.size(), frameForThumbnail(doc.items(), 128).size) << name;
        EXPECT_EQ(thumbnail.width(), 128) << name;
    }
}

} // namespace
