// A board opened from a mapped project file, while another program truncates and rewrites that
// file: the image cache and a save still get every image's bytes, and the mapping goes away once
// its project is closed.
#include "model/doc.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "support/fake_bridge.h"
#include "support/gradient_board.h"
#include "support/outside_writer.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MappedBoard : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        writeGradientBoard(m_path, m_board);
    }

    // Opens the file through the workspace, as the program opens it; the active project.
    Doc* open()
    {
        Doc* doc = openMapped(m_host, m_workspace, m_path);
        EXPECT_EQ(doc->filePath(), m_path);
        EXPECT_EQ(doc->assets().size(), m_board.images.size());
        return doc;
    }

    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("board.olvarent"));
    GradientBoard m_board;
    FakeBridge m_host;
    Workspace m_workspace{m_host};
};

TEST_F(MappedBoard, DrawsAndSavesEveryImageAfterAnotherProgramRewroteTheFile)
{
    Doc* doc = open();
    truncateToNothing(m_path);
    rewriteInPlace(m_path, m_board.file.size());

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
    while (!missing().isEmpty() && !deadline.hasExpired())
        ready.wait(1000);
    EXPECT_EQ(missing(), QStringList()) << "not every image was decoded";

    ASSERT_TRUE(QCoro::waitFor(m_workspace.save(doc)));
    const ProjectContent saved = readProject(m_host.disk.value(m_path), QString());
    ASSERT_EQ(saved.images.size(), m_board.images.size());
    for (const StoredImage& image : saved.images)
        EXPECT_EQ(image.blob.bytes, m_board.images.value(m_board.ids.indexOf(image.id)))
            << image.id.toStdString();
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
