// A board opened from a mapped project file by a program that never answers a lease break (every
// real-time signal stays blocked in it, as if it had been stopped until the lease ran out) while
// another program cuts the file short or rewrites it: reads find zeros instead of a bus error, the
// user is told which images were lost, and no save writes them or replaces the old file.
#include "board/test_images.h"
#include "host/native_file.h"
#include "model/doc.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "support/fake_bridge.h"
#include "support/lease_time.h"
#include "support/outside_writer.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void rewriteInPlace(const QString& path, qsizetype size)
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
        Doc doc(QStringLiteral("board"));
        for (int i = 0; i < 3; ++i) {
            const Asset asset =
                makeAsset({gradientPng(300 + 40 * i, 200 + 10 * i), QStringLiteral("image/png")},
                          300 + 40 * i, 200 + 10 * i);
            doc.addAsset(asset);
        }
        ItemList items;
        for (const Asset& asset : doc.assets()) {
            items.append(Item{asset.id() + QStringLiteral("-item"), asset.id(),
                              400.0 * items.size(), 0, asset.width(), asset.height()});
            m_ids.append(asset.id());
        }
        doc.setItems(items);
        m_file = encodeProject(doc);
        doc.dispose();
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(m_file), m_file.size());
    }

    Doc* open()
    {
        m_host.mapProjects = true;
        QCoro::waitFor(m_workspace.openPaths({m_path}));
        Doc* doc = m_workspace.active();
        for (const Asset& asset : doc->assets())
            EXPECT_TRUE(isMappedFile(asset.blob().bytes)) << "the project was read, not mapped";
        return doc;
    }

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
               m_ids.join(QStringLiteral(", "));
    }

    // Kept lowered for the whole test: the program judges by the lease time whether a lease it
    // did not answer may have run out.
    ShortLeaseTime m_leaseTime{1};
    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("board.olvarent"));
    QByteArray m_file;
    QStringList m_ids;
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
    rewriteInPlace(m_path, m_file.size());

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
    rewriteInPlace(m_path, m_file.size());

    const std::optional<FileError> error = saveWholeFile(target, {QByteArray("head"), *mapped});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), FileError::Kind::BytesLost);
    EXPECT_EQ(contentOf(target), QByteArray("old project"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("board.olvarent"), QStringLiteral("saved.olvarent")}));
}

} // namespace
