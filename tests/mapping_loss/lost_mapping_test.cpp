// A board opened from a mapped project file by a program that never answers a lease break (every
// real-time signal stays blocked in it, as if it had been stopped until the lease ran out) while
// another program cuts the file short or rewrites it: reads find zeros instead of a bus error, the
// user is told which images were lost, and no save writes them or replaces the old file.
#include "host/native_file.h"
#include "model/doc.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "support/fake_bridge.h"
#include "support/gradient_board.h"
#include "support/lease_time.h"
#include "support/outside_writer.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

class LostMapping : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (!m_leaseTime.isSet())
            GTEST_SKIP() << m_leaseTime.whyNot().toStdString();
        writeGradientBoard(m_path, m_board);
    }

    Doc* open() { return openMapped(m_host, m_workspace, m_path); }

    // Whether the user was shown `message` within a few seconds.
    bool told(const QString& message)
    {
        const QDeadlineTimer deadline(10000);
        while (!m_host.errors.contains(message) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return m_host.errors.contains(message);
    }

    QString lostText() const
    {
        return QStringLiteral("3 images of \"board\" were lost when another program changed its "
                              "file: ") +
               m_board.ids.join(QStringLiteral(", "));
    }

    // Kept lowered for the whole test: the program judges by the lease time whether a lease it
    // did not answer may have run out.
    ShortLeaseTime m_leaseTime{1};
    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("board.olvarent"));
    GradientBoard m_board;
    FakeBridge m_host;
    Workspace m_workspace{m_host};
};

TEST_F(LostMapping, ReadsPastTheCutEndFindZerosAndTheUserIsToldAtOnce)
{
    Doc* doc = open();
    truncateToNothing(m_path);
    for (const Asset& asset : doc->assets()) {
        const QByteArray& bytes = asset.blob().bytes;
        EXPECT_EQ(bytes, QByteArray(bytes.size(), '\0')) << asset.id().toStdString();
    }
    EXPECT_TRUE(
        told(lostText() + QStringLiteral(". The project cannot be saved while it shows them.")))
        << m_host.errors.join(QLatin1Char('\n')).toStdString();

    EXPECT_FALSE(QCoro::waitFor(m_workspace.save(doc)));
    EXPECT_EQ(m_host.errors.last(), lostText() + QStringLiteral(". The project was not saved."));
    EXPECT_TRUE(m_host.disk.isEmpty());

    // Without the items that showed them, the project is saved.
    doc->setItems({});
    ASSERT_TRUE(QCoro::waitFor(m_workspace.save(doc)));
    EXPECT_TRUE(readProject(m_host.disk.value(m_path), QString()).images.isEmpty());
}

TEST_F(LostMapping, ASaveFindsTheFileRewrittenInPlaceAndWritesNothing)
{
    Doc* doc = open();
    truncateToNothing(m_path);
    rewriteInPlace(m_path, m_board.file.size());

    EXPECT_FALSE(QCoro::waitFor(m_workspace.save(doc)));
    EXPECT_EQ(m_host.errors.last(), lostText() + QStringLiteral(". The project was not saved."));
    EXPECT_TRUE(m_host.disk.isEmpty());
    EXPECT_TRUE(
        told(lostText() + QStringLiteral(". The project cannot be saved while it shows them.")));
}

TEST_F(LostMapping, TheHostKeepsTheOldFileWhenBytesItWroteWereLost)
{
    std::optional<QByteArray> mapped = mapProjectFile(QFile::encodeName(m_path));
    ASSERT_TRUE(mapped);
    const QString target = m_dir.filePath(QStringLiteral("saved.olvarent"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write("old project"), 11);
    }
    truncateToNothing(m_path);
    rewriteInPlace(m_path, m_board.file.size());

    const std::optional<FileError> error = saveWholeFile(target, {QByteArray("head"), *mapped});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), FileError::Kind::BytesLost);
    EXPECT_EQ(contentOf(target), QByteArray("old project"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("board.olvarent"), QStringLiteral("saved.olvarent")}));
}

} // namespace
