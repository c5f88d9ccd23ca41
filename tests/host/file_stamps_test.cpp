// The file versions the file commands report and keep to: file_stamp, and write_file with an
// expected version, against files that another program changes in each of the ways it can.
#include "host/file_commands_fixture.h"
#include "host/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class FileStamps : public FileCommandsFixture
{
protected:
    // The version as the system reports it, told apart from the commands under test.
    static std::optional<FileStamp> statOf(const QString& file)
    {
        struct stat info = {};
        if (::stat(QFile::encodeName(file).constData(), &info) != 0)
            return std::nullopt;
        return FileStamp{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino),
                         std::int64_t(info.st_size),
                         std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    }

    std::optional<FileStamp> stampReply(const QString& file)
    {
        const CommandReply reply =
            call({u"file_stamp"_s, nlohmann::json{{"path", file.toStdString()}}, {}});
        const auto* json = std::get_if<nlohmann::json>(&reply.value);
        if (!json || json->is_null())
            return std::nullopt;
        return FileStamp::fromText(QByteArray::fromStdString(json->get<std::string>()));
    }

    CommandReply write(const QString& target, const QByteArray& body, const QByteArray& stamp)
    {
        return call({u"write_file"_s,
                     QList<QByteArray>{body},
                     {{"x-path", target.toUtf8().toPercentEncoding()}, {"x-stamp", stamp}}});
    }

    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(FileStamps, StampIsTheFilesVersionThroughItsLinksAndNoneForNothing)
{
    const QString board = path(u"board.olvarent"_s);
    put(board, "content");
    ASSERT_TRUE(QFile::link(board, path(u"link.olvarent"_s)));
    EXPECT_EQ(stampReply(board), statOf(board));
    EXPECT_EQ(stampReply(path(u"link.olvarent"_s)), statOf(board));
    EXPECT_EQ(stampReply(path(u"missing.olvarent"_s)), std::nullopt);
    EXPECT_EQ(call({u"file_stamp"_s, nlohmann::json{{"path", 5}}, {}}).value.index(), 2u)
        << "rejected";
}

// Each way another program can change the file between the version the project knows and its
// save: the save is refused, the other program's file stays byte for byte, and nothing is left
// beside it.
TEST_F(FileStamps, WriteKeepsToTheExpectedVersion)
{
    const QString board = path(u"board.olvarent"_s);
    // The file's modification time set to `ns`.
    const auto touch = [](const QString& file, std::int64_t ns) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    };
    const struct
    {
        const char* change;
        std::function<void(const FileStamp&)> apply;
    } cases[] = {
        {"rewritten in place, same length, one nanosecond later",
         [&](const FileStamp& known) {
             put(board, "theirs!");
             touch(board, known.modifiedNs + 1);
         }},
        {"replaced by a rename, same length and time",
         [&](const FileStamp& known) {
             const QString other = path(u"other"_s);
             put(other, "theirs!");
             touch(other, known.modifiedNs);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(board).constData()),
                       0);
         }},
        {"grown", [&](const FileStamp&) { put(board, "theirs, and longer"); }},
    };
    for (const auto& c : cases) {
        put(board, "ours v1");
        const std::optional<FileStamp> known = stampReply(board);
        ASSERT_TRUE(known);
        c.apply(*known);
        const QByteArray theirs = contents(board);
        ASSERT_NE(statOf(board), known) << c.change;

        EXPECT_EQ(write(board, "ours v2", known->toText()), jsonReply({{"changed", true}}))
            << c.change;
        EXPECT_EQ(contents(board), theirs) << c.change;
        EXPECT_EQ(entries(), QStringList({u"board.olvarent"_s})) << c.change;

        // Replace: written whatever the file holds now, and the new version given back.
        const CommandReply replaced = write(board, "ours v2", "any");
        ASSERT_EQ(contents(board), "ours v2") << c.change;
        EXPECT_EQ(replaced, jsonReply({{"stamp", statOf(board)->toText().toStdString()}}))
            << c.change;
    }
}

TEST_F(FileStamps, WriteOfTheKnownVersionGoesAheadAndGivesTheNewOne)
{
    const QString board = path(u"board.olvarent"_s);
    put(board, "ours v1");
    const std::optional<FileStamp> known = stampReply(board);
    ASSERT_TRUE(known);
    const CommandReply reply = write(board, "ours v2", known->toText());
    EXPECT_EQ(contents(board), "ours v2");
    const std::optional<FileStamp> written = statOf(board);
    EXPECT_EQ(reply, jsonReply({{"stamp", written->toText().toStdString()}}));

    // The version written is the one to keep to next: the next save goes ahead too, and so does
    // one over a file deleted since, which holds no one's work.
    const CommandReply next = write(board, "ours v3", written->toText());
    EXPECT_EQ(contents(board), "ours v3");
    EXPECT_EQ(next, jsonReply({{"stamp", statOf(board)->toText().toStdString()}}));
    const std::optional<FileStamp> last = statOf(board);
    ASSERT_TRUE(QFile::remove(board));
    const CommandReply again = write(board, "ours v4", last->toText());
    EXPECT_EQ(contents(board), "ours v4");
    EXPECT_EQ(again, jsonReply({{"stamp", statOf(board)->toText().toStdString()}}));
}

TEST_F(FileStamps, WriteRefusesAMalformedStampAndAnswersNullWithoutOne)
{
    const QString board = path(u"board.olvarent"_s);
    put(board, "ours v1");
    for (const QByteArray& header :
         {QByteArray(""), QByteArray("1:2:3"), QByteArray("1:2:-3:4"), QByteArray("1:2:3:4:5"),
          QByteArray("a:2:3:4"), QByteArray(" 1:2:3:4")}) {
        EXPECT_EQ(write(board, "ours v2", header), rejected(u"malformed x-stamp header"_s))
            << header.toStdString();
        EXPECT_EQ(contents(board), "ours v1");
    }
    const CommandReply plain = call({u"write_file"_s,
                                     QList<QByteArray>{"ours v2"},
                                     {{"x-path", board.toUtf8().toPercentEncoding()}}});
    EXPECT_EQ(plain, jsonReply(nullptr));
}

} // namespace
