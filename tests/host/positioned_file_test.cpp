/*
 * Exercises positioned reading and exclusive creation of files against the real file system. Each
 * test gets its own temporary directory, so a test may assert on the whole content of that
 * directory. Failures come back as values whose description text is compared with the system's
 * wording. Two tests change process-wide state (the umask, the file size limit and a signal
 * handler) and put it back before their next fatal assertion can return early.
 */
#include "host/native_file.h"
#include "host/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class NativeFileParts : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A successful open gives "opened", so a file that should have been refused shows up as a
    // plain text mismatch.
    static QString errorOf(const std::variant<PositionedFile, FileError>& opened)
    {
        const auto* error = std::get_if<FileError>(&opened);
        return error ? error->description() : u"opened"_s;
    }

    QTemporaryDir m_dir;
};

TEST_F(NativeFileParts, PositionedReadsGiveTheirRangeAndCountOnlyWhatTheyRead)
{
    QByteArray bytes;
    // The values repeat only after 256 bytes, as 7 and 256 share no factor, so a read that starts
    // a few bytes off gives different content.
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(i * 7));
    put(path(u"file"_s), bytes);
    auto opened = PositionedFile::open(path(u"file"_s));
    ASSERT_TRUE(std::holds_alternative<PositionedFile>(opened)) << errorOf(opened).toStdString();
    // Refers into the variant, so `opened` must stay alive and unassigned while `file` is used.
    PositionedFile& file = std::get<PositionedFile>(opened);
    EXPECT_EQ(file.size(), 5000);

    struct Case
    {
        qint64 position;
        qsizetype count;
        QByteArray expected;
    };
    const Case cases[] = {
        {0, 16, bytes.left(16)},
        {4000, 1000, bytes.mid(4000)},
        // Past the end: what there is, and a buffer no larger than that.
        {4990, 1 << 30, bytes.mid(4990)},
        {6000, 10, QByteArray()},
    };
    qint64 total = 0;
    for (const Case& c : cases) {
        const auto got = file.read(c.position, c.count);
        ASSERT_TRUE(std::holds_alternative<QByteArray>(got)) << c.position;
        EXPECT_EQ(std::get<QByteArray>(got), c.expected) << c.position;
        total += c.expected.size();
    }
    // 16 + 1000 + 10 + 0 = 1026: the short read adds the 10 bytes it got, not the 1 << 30 asked
    // for.
    EXPECT_EQ(file.bytesRead(), total);
}

TEST_F(NativeFileParts, PositionedOpenRefusesWhatIsNoRegularFile)
{
    EXPECT_EQ(errorOf(PositionedFile::open(u"/dev/zero"_s)), u"not a regular file"_s);
    EXPECT_TRUE(errorOf(PositionedFile::open(m_dir.path())).startsWith(u"Is a directory"_s));
    EXPECT_TRUE(errorOf(PositionedFile::open(path(u"missing"_s))).startsWith(u"No such file"_s));
}

TEST_F(NativeFileParts, NewFileIsWrittenWithTheUsualPermissions)
{
    // Pinned so the result doesn't depend on the caller's environment: 0666 without 022 is 0644.
    const mode_t mask = ::umask(022);
    const auto error = writeNewFile(path(u"new.png"_s), "image bytes");
    ::umask(mask);
    ASSERT_FALSE(error) << error->description().toStdString();
    EXPECT_EQ(contents(path(u"new.png"_s)), "image bytes");
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path(u"new.png"_s)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(NativeFileParts, NewFileNeverReplacesOrWritesThroughWhatIsThere)
{
    put(path(u"kept"_s), "old");
    // The link's target doesn't exist, so an open that followed the link would create it.
    ASSERT_EQ(::symlink(QFile::encodeName(path(u"target"_s)).constData(),
                        QFile::encodeName(path(u"dangling"_s)).constData()),
              0);
    for (const QString& name : {u"kept"_s, u"dangling"_s}) {
        const auto error = writeNewFile(path(name), "new");
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_TRUE(error->description().startsWith(u"File exists"_s)) << name.toStdString();
    }
    EXPECT_EQ(contents(path(u"kept"_s)), "old");
    EXPECT_FALSE(QFile::exists(path(u"target"_s)));
}

TEST_F(NativeFileParts, NewFileThatCannotBeWrittenWholeIsRemoved)
{
    // A limit on the size of the files this process may write makes the write fail, even for root.
    struct rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // The hard limit stays as it was, since an unprivileged process couldn't raise it again.
    const struct rlimit small = {1000, limit.rlim_max};
    // By default this signal ends the process; ignored, the write past 1000 bytes fails with an
    // error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = writeNewFile(path(u"new.png"_s), QByteArray(5000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), u"File too large (os error 27)"_s);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
              QStringList());
}

} // namespace
