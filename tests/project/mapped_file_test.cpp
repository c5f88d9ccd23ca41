/*
 * Runs mapProjectFile on real files in a temporary directory and checks that it returns the file's
 * bytes as a mapping, or nothing when the caller has to read the file instead. Project files built
 * here go to disk, are mapped, and are then split into images by readProject, whose slices share
 * the mapping. What matters throughout is lifetime: a mapping has to last as long as one slice of
 * it, survive changes to the file by another process, and go once the last slice is dropped and
 * unused mappings are released.
 */
#include "project/file_bytes.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "support/outside_writer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A project of two images of `imageSize` bytes each, then `unused` bytes that no image uses.
QByteArray projectFile(qsizetype imageSize, qsizetype unused = 0)
{
    QByteArray data;
    // The i / 251 term keeps the two images different. With images of 1048576 bytes the product
    // alone would repeat exactly, since that size is a multiple of 256; the term makes the second
    // image start with 81 (4177 & 0xff) where the first starts with 0, so a slice taken from the
    // wrong place is noticed.
    for (qsizetype i = 0; i < 2 * imageSize; ++i)
        data.append(char((i * 7919 + i / 251) & 0xff));
    data.append(QByteArray(unused, 'u'));
    // The single arg() call fills every %1. For 3000 bytes, image a covers 0 to 2999 of the data
    // and b starts at 3000. Only a is placed on the board.
    const QByteArray json =
        QStringLiteral(R"({"items":[{"id":"i","assetId":"a","x":0,"y":0,"w":1,"h":1}],)"
                       R"("assets":[{"id":"a","width":1,"height":1,"offset":0,"length":%1},)"
                       R"({"id":"b","width":1,"height":1,"offset":%1,"length":%1}]})")
            .arg(imageSize)
            .toUtf8();
    return "OLVARENT" + le32(1) + le32(quint32(json.size())) + json + data;
}

// A failed ASSERT leaves only this helper, so the calling test carries on after it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray nativeName(const QString& path)
{
    return QFile::encodeName(path);
}

// Runs a program to its end; the test fails when it does not exit with status 0.
void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Polls until the mapping that held `at` is gone, releasing unused mappings each time. An address,
// not a copy of the bytes, which would keep the mapping.
bool unmapped(const char* at)
{
    const QByteArray place = QByteArray::fromRawData(at, 1);
    // A mapping that is never released ends the loop after ten seconds with a false result instead
    // of hanging the test.
    const QDeadlineTimer deadline(10000);
    while (isMappedFile(place) && !deadline.hasExpired())
        releaseUnusedMappings();
    return !isMappedFile(place);
}

class MappedFile : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(MappedFile, ImagesAreSlicesOfTheMappingThatLiveUntilTheLastOneIsGone)
{
    // Most of the file is used by no image: a read file would have its images copied out.
    const QByteArray original = projectFile(3000, 4 << 20);
    writeFile(path("board.olvarent"), original);
    std::optional<QByteArray> file = mapProjectFile(nativeName(path("board.olvarent")));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, original);

    ProjectContent content = readProject(*file, "n");
    ASSERT_EQ(content.images.size(), 2);
    // This copy of the QByteArray shares the slice, so it alone holds the mapping once the file
    // and the content are dropped below.
    QByteArray kept = content.images[1].blob.bytes;
    EXPECT_TRUE(isMappedFile(kept)) << "the image was copied out of the mapping";
    EXPECT_EQ(kept, original.mid(original.size() - (4 << 20) - 3000, 3000));
    // The byte after the slice is the first unused 'u', not a terminating zero. Code that treats
    // constData() of a mapped image as a C string would run on into the rest of the file.
    EXPECT_EQ(kept.constData()[kept.size()], original.at(original.size() - (4 << 20)));

    file.reset();
    content = ProjectContent();
    releaseUnusedMappings();
    ASSERT_TRUE(isMappedFile(kept)) << "unmapped while an image still used it";
    EXPECT_EQ(kept, original.mid(original.size() - (4 << 20) - 3000, 3000));

    // The address has to be taken before the slice is cleared, as nothing else points into the
    // mapping afterwards.
    const char* at = kept.constData();
    kept = QByteArray();
    EXPECT_TRUE(unmapped(at));
}

TEST_F(MappedFile, KeepsEveryByteWhenAnotherProgramTruncatesAndRewritesTheFile)
{
    const QByteArray original = projectFile(1 << 20);
    const QString target = path("board.olvarent");
    writeFile(target, original);
    std::optional<QByteArray> file = mapProjectFile(nativeName(target));
    ASSERT_TRUE(file);
    const ProjectContent content = readProject(*file, "n");

    truncateToNothing(target);
    // Mode 'r+b' opens the existing file and writes in place. Replacing the file by a new one
    // would leave the mapped one untouched and prove nothing.
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys; open(sys.argv[1], 'r+b').write(b'\\xff' * %1)")
             .arg(original.size()),
         target});
    // Confirms that the new bytes really are in the file; otherwise the comparisons below could
    // pass without any change having happened.
    QFile changed(target);
    ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
    ASSERT_EQ(changed.readAll(), QByteArray(original.size(), '\xff'));

    EXPECT_EQ(*file, original);
    ASSERT_EQ(content.images.size(), 2);
    EXPECT_EQ(content.images[0].blob.bytes, original.mid(original.size() - (2 << 20), 1 << 20));
    EXPECT_EQ(content.images[1].blob.bytes, original.right(1 << 20));
    EXPECT_TRUE(isMappedFile(content.images[1].blob.bytes));
}

TEST_F(MappedFile, AFileOpenForWritingElsewhereIsLeftToBeRead)
{
    const QString target = path("board.olvarent");
    writeFile(target, projectFile(100));
    QProcess writer;
    writer.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys; f = open(sys.argv[1], 'ab'); print('open', flush=True); "
                        "sys.stdin.read()"),
         target});
    // The script prints only after its open has succeeded, so the mapping is not tried too early.
    // It then blocks on its input and keeps the file open until closeWriteChannel() ends that
    // input.
    ASSERT_TRUE(writer.waitForReadyRead(30000));

    EXPECT_FALSE(mapProjectFile(nativeName(target)));

    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(30000));
    EXPECT_TRUE(mapProjectFile(nativeName(target))) << "a file no one writes should be mapped";
}

TEST_F(MappedFile, WhatIsNoNonEmptyRegularFileIsLeftToBeRead)
{
    writeFile(path("empty.olvarent"), QByteArray());
    // Nobody opens the other end of this pipe, so an ordinary blocking open for reading would hang
    // here rather than return.
    ASSERT_EQ(mkfifo(nativeName(path("pipe.olvarent")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.olvarent")));
    for (const char* name : {"empty.olvarent", "pipe.olvarent", "folder.olvarent", "missing"}) {
        EXPECT_FALSE(mapProjectFile(nativeName(path(QString::fromLatin1(name))))) << name;
    }
}

} // namespace
