// A board opened from a mapped project file, while another program truncates and rewrites that
// file: the image cache and a save still get every image's bytes, and the mapping goes away once
// its project is closed.
#include "board/test_images.h"
#include "model/doc.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "support/fake_bridge.h"
#include "support/outside_writer.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes `size` bytes of 0x5a from a separate process. Mode 'r+b' opens the existing file in place
// and never truncates it, so it is still the file that was mapped. An ASSERT failing in here ends
// only this helper, and the calling test runs on.
void rewriteWithOtherBytes(const QString& path, qsizetype size)
{
    QProcess process;
    process.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys; open(sys.argv[1], 'r+b').write(b'\\x5a' * %1)").arg(size),
         path});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

class MappedBoard : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Doc doc(QStringLiteral("board"));
        // Three different sizes, 300 x 200, 340 x 210 and 380 x 220, so the images' bytes differ
        // and a mix-up between them shows.
        for (int i = 0; i < 3; ++i) {
            const Asset asset =
                makeAsset({gradientPng(300 + 40 * i, 200 + 10 * i), QStringLiteral("image/png")},
                          300 + 40 * i, 200 + 10 * i);
            doc.addAsset(asset);
            // The expected bytes are taken before the project file exists, so later comparisons do
            // not depend on the mapping.
            m_images.insert(asset.id(), asset.blob().bytes);
        }
        ItemList items;
        // Items start at x = 0, 400 and 800; the widest is 380, so none overlap.
        for (const Asset& asset : doc.assets())
            items.append(Item{asset.id() + QStringLiteral("-item"), asset.id(),
                              400.0 * items.size(), 0, asset.width(), asset.height()});
        doc.setItems(items);
        m_file = encodeProject(doc);
        doc.dispose();
        // Closed, and so flushed, when SetUp returns, before a test opens the path.
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(m_file), m_file.size());
    }

    // Opens the file through the workspace, as the program opens it; the active project.
    Doc* open()
    {
        m_host.mapProjects = true;
        QCoro::waitFor(m_workspace.openPaths({m_path}));
        Doc* doc = m_workspace.active();
        // EXPECT and not ASSERT: a fatal assertion needs a function that returns void.
        EXPECT_EQ(doc->filePath(), m_path);
        EXPECT_EQ(doc->assets().size(), m_images.size());
        for (const Asset& asset : doc->assets())
            EXPECT_TRUE(isMappedFile(asset.blob().bytes)) << "the project was read, not mapped";
        return doc;
    }

    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("board.olvarent"));
    QByteArray m_file;
    QHash<QString, QByteArray> m_images;
    // Declared before the workspace, which is built from it and so is destroyed first.
    FakeBridge m_host;
    Workspace m_workspace{m_host};
};

TEST_F(MappedBoard, DrawsAndSavesEveryImageAfterAnotherProgramRewroteTheFile)
{
    Doc* doc = open();
    // The order matters: the file is mapped first, then emptied, then filled to its old length
    // with other bytes. The cache is created only afterwards, so it cannot hold an image decoded
    // earlier.
    truncateToNothing(m_path);
    rewriteWithOtherBytes(m_path, m_file.size());

    ImageCache cache;
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    // Every image at its own size, or the ids of those that failed or are still coming.
    const auto missing = [&] {
        QStringList ids;
        for (const Asset& asset : doc->assets()) {
            const QSize size(int(asset.width()), int(asset.height()));
            const ImageCache::Lookup found = cache.image(asset.url(), size);
            if (found.failed || !found.final || found.image.size() != size)
                ids.append(asset.id() + (found.failed ? QStringLiteral(" (failed)") : QString()));
        }
        return ids;
    };
    const QDeadlineTimer deadline(30000);
    // Each check asks the cache again, and the wait ends early when a signal arrives. A failed
    // image stays in the list, so the expectation below names it.
    while (!missing().isEmpty() && !deadline.hasExpired())
        ready.wait(1000);
    EXPECT_EQ(missing(), QStringList()) << "not every image was decoded";

    ASSERT_TRUE(QCoro::waitFor(m_workspace.save(doc)));
    const ProjectContent saved = readProject(m_host.disk.value(m_path), QString());
    ASSERT_EQ(saved.images.size(), m_images.size());
    for (const StoredImage& image : saved.images)
        EXPECT_EQ(image.blob.bytes, m_images.value(image.id)) << image.id.toStdString();
}

TEST_F(MappedBoard, TheMappingGoesAwayWhenItsProjectCloses)
{
    Doc* doc = open();
    // An address, not a copy of the bytes: a copy would keep the mapping.
    const QByteArray place =
        QByteArray::fromRawData(doc->assets().begin()->blob().bytes.constData(), 1);
    ASSERT_TRUE(QCoro::waitFor(m_workspace.close(doc)));
    // Objects given to deleteLater go only when this event is delivered, and no event loop runs
    // here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QDeadlineTimer deadline(10000);
    // From here `place` serves only as an address; its byte must not be read. Releasing is retried
    // for up to ten seconds, and a mapping still there then fails the test.
    while (isMappedFile(place) && !deadline.hasExpired())
        releaseUnusedMappings();
    EXPECT_FALSE(isMappedFile(place));
}

} // namespace
