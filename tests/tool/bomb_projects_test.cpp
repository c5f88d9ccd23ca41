#include "support/image_bombs.h"
#include "tool/tool_command.h"
#include "tool_test_support.h"
#include "workspace/decode_budget.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>

namespace {

QByteArray avifFixture()
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
               QStringLiteral("/../workspace/fixtures/avif_alpha.avif"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The global pool's threads (the tool's decoders) for one test, as they were after it.
struct Workers
{
    explicit Workers(int count) : saved(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(count);
    }
    ~Workers() { QThreadPool::globalInstance()->setMaxThreadCount(saved); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    int saved;
};

using BombProjects = ToolTest;

// What a file manager does with a mailed project: a thumbnail and a check of every file, each
// project 40 records over one small image that states a huge size. On one decoder and on 16, each
// is drawn (the refused image as the board draws an image that does not decode) and each check
// names the image's reason; the decodes never hold more than the command's limit, and 40 records
// over the same bytes hold exactly what one record shown by the same 40 items holds: one decode.
TEST_F(BombProjects, AreDrawnAndCheckedWithinTheToolsLimitWithOneDecodeForSharedBytes)
{
    for (const bombs::Bomb& bomb : bombs::everyBomb(avifFixture())) {
        SCOPED_TRACE(bomb.name);
        const QString name = QString::fromLatin1(bomb.name);
        const QString shared =
            put(name + QStringLiteral("-40.olvarent"), bombs::sharedBytesProject(bomb, 40));
        const QString single =
            put(name + QStringLiteral("-1.olvarent"), bombs::sharedBytesProject(bomb, 1, 40));
        for (const int workers : {1, 16}) {
            SCOPED_TRACE(workers);
            const Workers pool(workers);
            qint64 thumbnailPeaks[2] = {};
            qint64 verifyPeaks[2] = {};
            QByteArray checks[2];
            for (int i = 0; i < 2; ++i) {
                const QString project = i == 0 ? shared : single;
                const QString out = path(name + QStringLiteral(".png"));
                DecodeBudget::instance().resetPeak();
                const ToolRun thumbnail = run({"thumbnail", "-s", "256", project, out});
                EXPECT_EQ(thumbnail.status, TOOL_OK) << thumbnail.err;
                EXPECT_EQ(QImage(out).width(), 256);
                thumbnailPeaks[i] = DecodeBudget::instance().peak();
                EXPECT_LE(thumbnailPeaks[i], THUMBNAIL_DECODE_LIMIT);
                DecodeBudget::instance().resetPeak();
                const ToolRun verify = run({"verify", project});
                verifyPeaks[i] = DecodeBudget::instance().peak();
                EXPECT_LE(verifyPeaks[i], DecodeBudget::DEFAULT_LIMIT);
                checks[i] = verify.status == TOOL_OK
                                ? QByteArray("ok")
                                : verify.err.mid(verify.err.indexOf(": image"));
            }
            EXPECT_EQ(thumbnailPeaks[0], thumbnailPeaks[1]);
            EXPECT_EQ(verifyPeaks[0], verifyPeaks[1]);
            EXPECT_EQ(checks[0], checks[1]);
        }
    }
}

// A header length of gigabytes in a sparse file of that length: refused from the 16 bytes that
// state it, before any of it is read.
TEST_F(BombProjects, AHeaderBeyondTheReadLimitIsRefusedBeforeItIsRead)
{
    const struct
    {
        quint32 length;
        const char* megabytes;
    } cases[] = {{quint32(1) << 31, "2048"}, {0xFFFFFFFFu, "4096"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        const QString project =
            put(QStringLiteral("sparse.olvarent"),
                PROJECT_MAGIC + littleEndian32(FORMAT_VERSION) + littleEndian32(c.length));
        QFile file(project);
        ASSERT_TRUE(file.resize(qint64(c.length) + HEADER_SIZE));
        const QByteArray reason =
            "The project's header is too large to read here (" + QByteArray(c.megabytes) + " MB).";
        for (const char* command : {"info", "thumbnail", "verify"}) {
            QStringList arguments{QString::fromLatin1(command)};
            if (qstrcmp(command, "thumbnail") == 0)
                arguments << QStringLiteral("-s") << QStringLiteral("256") << project
                          << path(QStringLiteral("sparse.png"));
            else
                arguments << project;
            const ToolRun result = run(arguments);
            EXPECT_EQ(result.status, TOOL_FAILED) << command;
            EXPECT_TRUE(result.err.contains(reason)) << command << ": " << result.err;
        }
    }
}

} // namespace
