/*
 * Hands files and image data to a Workspace as QMimeData and reads back the MIME type each image
 * was stored with. The images arrive some time after addMimeData returns, so the fixture runs the
 * event loop until enough assets are in the document, then maps stored bytes to stored type. Real
 * files in a temporary folder stand behind the dropped URLs.
 */
#include "support/fake_bridge.h"
#include "workspace/workspace.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QByteArray encoded(const char* format)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a function
    // returning bytes cannot do.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

struct DroppedFiles : testing::Test
{
    FakeBridge host;
    Workspace workspace{host};
    Doc* doc = workspace.newDoc();

    ~DroppedFiles() override
    {
        // Runs before the members are destroyed, so objects waiting for deleteLater go while the
        // workspace and the host still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The MIME type each image was stored with, by its bytes, once `count` images have arrived.
    QHash<QByteArray, QString> storedTypes(qsizetype count)
    {
        // After a timeout the map is still built from what has arrived, so the caller's
        // comparisons show which images are absent.
        EXPECT_TRUE(QTest::qWaitFor([&] { return doc->assets().size() >= count; }, 10000));
        // Equal bytes would share one entry, which is why the second JPEG of the table below has
        // an extra "x" at its end.
        QHash<QByteArray, QString> types;
        for (const Asset& asset : doc->assets())
            types.insert(asset.blob().bytes, asset.blob().type);
        return types;
    }
};

struct FileCase
{
    const char* name;
    QByteArray bytes;
    const char* type;
};

TEST_F(DroppedFiles, FilesAreTypedByTheirBytesWhateverTheirName)
{
    const std::vector<FileCase> cases = {
        {"photo", encoded("jpeg"), "image/jpeg"},
        {"photo.png", encoded("jpeg") + "x", "image/jpeg"},
        {"shot.download", encoded("png"), "image/png"},
        {"drawing.1", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='3'/>",
         "image/svg+xml"},
        {"still.webp", encoded("webp"), "image/webp"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QList<QUrl> urls;
    for (const FileCase& c : cases) {
        QFile file(folder.filePath(QString::fromLatin1(c.name)));
        // The file closes at the end of each pass, so its bytes are on disk before the drop.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    QMimeData data;
    data.setUrls(urls);
    workspace.addMimeData(data, QPointF(0, 0));

    const QHash<QByteArray, QString> types = storedTypes(qsizetype(cases.size()));
    for (const FileCase& c : cases)
        EXPECT_EQ(types.value(c.bytes), QString::fromLatin1(c.type)) << c.name;
}

TEST_F(DroppedFiles, OnlyRegularFilesAreReadAndTheRestCountAsFailedImages)
{
    // A pipe would hold the reading worker until something writes to it, and a device such as
    // /dev/zero never ends; neither is read, and the image dropped with them still arrives.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pipe = folder.filePath(u"pipe.png"_s);
    // Named like an image, so the extension gives no reason to skip the pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString image = folder.filePath(u"photo.png"_s);
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(encoded("png")) > 0);
    // This file object lives until the test ends; without the close its bytes could still sit in
    // the buffer when the drop is read.
    file.close();
    QMimeData data;
    // The pipe, the device and the folder itself make the 3 failures of the notice; only the last
    // URL is a readable image.
    data.setUrls({QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(u"/dev/zero"_s),
                  QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(image)});
    workspace.addMimeData(data, QPointF(0, 0));

    EXPECT_EQ(storedTypes(1).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return workspace.notice() == u"3 files could not be read as an image"_s; }, 10000));
}

TEST_F(DroppedFiles, PastedImageDataIsTypedByItsBytesOverTheFormatItCameAs)
{
    const QByteArray jpeg = encoded("jpeg");
    QMimeData data;
    data.setData(QStringLiteral("image/png"), jpeg);
    workspace.addMimeData(data, std::nullopt);
    EXPECT_EQ(storedTypes(1).value(jpeg), QStringLiteral("image/jpeg"));
}

} // namespace
