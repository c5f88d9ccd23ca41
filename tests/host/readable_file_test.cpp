/*
 * Writes files of known bytes into a temporary folder and checks what opening and reading them
 * gives: a value or a FileError, held in a variant. The fixture supplies the folder and the
 * writer, and the byte pattern lets a test compute the expected slice of a file. The tests check
 * which alternative a variant holds before they take the value.
 */
#include "host/native_file.h"
#include "host/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The i / 251 term breaks the 256-byte cycle that i * 131 alone would have: byte 0 is 0, while
// byte 256 is 1 (256 * 131 leaves 0 in the low byte, and 256 / 251 adds 1). A read that is off by
// 256 bytes therefore shows up.
QByteArray pattern(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xff);
    return bytes;
}

struct ReadableFiles : testing::Test
{
    QTemporaryDir folder;

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file closes when this scope ends, which flushes the bytes before a test opens the
        // path.
        return file.fileName();
    }
};

TEST_F(ReadableFiles, GiveTheRangesAskedForToSeveralThreadsAtOnce)
{
    const QByteArray bytes = pattern(3 << 20);
    std::variant<ReadableFile, FileError> opened = ReadableFile::open(write(u"parts"_s, bytes));
    ASSERT_TRUE(std::holds_alternative<ReadableFile>(opened));
    const ReadableFile& file = std::get<ReadableFile>(opened);
    EXPECT_EQ(file.size(), bytes.size());

    struct Range
    {
        qint64 start;
        qint64 length;
        QByteArray expected;
    };
    const qint64 size = bytes.size();
    const std::vector<Range> ranges = {
        {0, 0, {}},
        {0, 16, bytes.left(16)},
        {100, 3000, bytes.mid(100, 3000)},
        {1 << 20, 2 << 20, bytes.mid(1 << 20)},
        {size - 5, 5, bytes.right(5)},
        // Never beyond the end, and nothing before the start or past the end.
        {size - 5, qint64(1) << 50, bytes.right(5)},
        {size, 10, {}},
        {-1, 10, {}},
        {10, -1, {}},
    };
    // Sized before the threads start, so each one writes its own element and nothing is
    // reallocated; the results are compared after the joins.
    std::vector<QByteArray> got(ranges.size());
    std::vector<std::thread> readers;
    for (size_t i = 0; i < ranges.size(); ++i) {
        readers.emplace_back([&, i] {
            const auto read = file.read(ranges[i].start, ranges[i].length);
            // The six bytes of "failed" equal no expected range, so an error shows in the
            // comparison instead of std::get throwing inside a thread, which would end the
            // program.
            got[i] = std::holds_alternative<QByteArray>(read) ? std::get<QByteArray>(read)
                                                              : QByteArray("failed");
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    for (size_t i = 0; i < ranges.size(); ++i)
        EXPECT_EQ(got[i], ranges[i].expected) << ranges[i].start << " + " << ranges[i].length;
}

TEST_F(ReadableFiles, GiveWhatIsLeftOfAFileThatBecameShorter)
{
    const QString path = write(u"shrinking"_s, pattern(4096));
    std::variant<ReadableFile, FileError> opened = ReadableFile::open(path);
    ASSERT_TRUE(std::holds_alternative<ReadableFile>(opened));
    // Shortened after opening: of the 200 bytes asked for from 900 on, the 100 up to the new end
    // at 1000 remain.
    ASSERT_TRUE(QFile::resize(path, 1000));
    const auto read = std::get<ReadableFile>(opened).read(900, 200);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(read));
    EXPECT_EQ(std::get<QByteArray>(read), pattern(4096).mid(900, 100));
}

TEST_F(ReadableFiles, RefuseWhatIsNoRegularFileAtOnce)
{
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait forever and
    // hang the test.
    const QString pipe = folder.filePath(u"pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case
    {
        QString path;
        FileError error;
    };
    const std::vector<Case> cases = {
        {folder.filePath(u"missing"_s), FileError::system(ENOENT)},
        {folder.path(), FileError::system(EISDIR)},
        {pipe, FileError::of(FileError::Kind::NotRegular)},
        {u"/dev/zero"_s, FileError::of(FileError::Kind::NotRegular)},
        {u"a\0b"_s, FileError::of(FileError::Kind::NulInPath)},
    };
    for (const Case& c : cases) {
        const std::variant<ReadableFile, FileError> opened = ReadableFile::open(c.path);
        ASSERT_TRUE(std::holds_alternative<FileError>(opened)) << c.path.toStdString();
        EXPECT_EQ(std::get<FileError>(opened), c.error) << c.path.toStdString();
    }
}

} // namespace
