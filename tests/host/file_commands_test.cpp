#include "host/command_channel.h"
#include "host/file_commands.h"
#include "host/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes.append(static_cast<char>(value));
    }
    return bytes;
}

class FileCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        registerFileCommands(m_channel, {u"olvarent"_s});
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Every name in the folder, hidden ones and dangling links included.
    QStringList entries() const
    {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    static void put(const QString& file, const QByteArray& bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    static QByteArray contents(const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return "<unreadable>";
        return in.readAll();
    }

    CommandReply call(CommandCall request) { return m_channel.call(std::move(request)).result(); }

    CommandReply readFile(nlohmann::json body)
    {
        return call({u"read_file"_s, std::move(body), {}});
    }

    CommandReply writeFileRaw(const QByteArray& xPath, QByteArray body)
    {
        return call({u"write_file"_s, QList<QByteArray>{std::move(body)}, {{"x-path", xPath}}});
    }

    CommandReply writeFile(const QString& target, QByteArray body)
    {
        return writeFileRaw(target.toUtf8().toPercentEncoding(), std::move(body));
    }

    QTemporaryDir m_dir;
    CommandChannel m_channel;
};

TEST_F(FileCommands, ReadReturnsTheFileByteForByte)
{
    for (const QByteArray& bytes : {QByteArray(), everyByteValue()}) {
        put(path(u"board.olvarent"_s), bytes);
        EXPECT_EQ(readFile({{"path", path(u"board.olvarent"_s).toStdString()}}), bytesReply(bytes));
    }
}

TEST_F(FileCommands, ReadGoesOnPastTheReportedLength)
{
    // A pipe reports no length at all, so everything has to be read beyond it.
    const QString pipe = path(u"pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray written;
    for (int i = 0; written.size() < 300'000; ++i)
        written.append(QByteArray::number(i)).append(' ');
    std::thread writer([&] { put(pipe, written); });
    const CommandReply reply = readFile({{"path", pipe.toStdString()}});
    writer.join();
    EXPECT_EQ(reply, bytesReply(written));

    // Files under /proc report a length of zero while they have content.
    QFile cmdline(u"/proc/self/cmdline"_s);
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray expected = cmdline.readAll();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(readFile({{"path", "/proc/self/cmdline"}}), bytesReply(expected));
}

TEST_F(FileCommands, ReadOfALargeFileReadBySeveralThreadsKeepsEveryByteInPlace)
{
    // Large enough to be read in ranges side by side, of a length that does not divide evenly,
    // every byte telling its place.
    QByteArray bytes(130'000'007, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    put(path(u"large.olvarent"_s), bytes);
    const CommandReply reply = readFile({{"path", path(u"large.olvarent"_s).toStdString()}});
    const auto* read = std::get_if<QByteArray>(&reply.value);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(*read == bytes);
}

TEST_F(FileCommands, ReadFailuresNameThePathAndTheSystemError)
{
    put(path(u"plain"_s), "x");
    const struct
    {
        QString path;
        QString description;
    } cases[] = {
        {path(u"missing.olvarent"_s), u"No such file or directory (os error 2)"_s},
        {m_dir.path(), u"Is a directory (os error 21)"_s},
        {path(u"plain/inner.olvarent"_s), u"Not a directory (os error 20)"_s},
        {path(u"plain"_s) + QChar(u'\0') + u"x"_s, u"file name contained an unexpected NUL byte"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readFile({{"path", c.path.toStdString()}}),
                  rejected(c.path + u": "_s + c.description));
    }
}

TEST_F(FileCommands, ReadRefusesCallsWithoutAStringPath)
{
    const std::variant<nlohmann::json, QList<QByteArray>> bodies[] = {
        QList<QByteArray>{"/tmp/board.olvarent"},
        nlohmann::json::object(),
        nlohmann::json{{"file", "/tmp/board.olvarent"}},
        nlohmann::json{{"path", 5}},
        nlohmann::json{{"path", nullptr}},
        nlohmann::json{{"path", {"/tmp/board.olvarent"}}},
        nlohmann::json("/tmp/board.olvarent"),
    };
    for (const auto& body : bodies) {
        EXPECT_EQ(call({u"read_file"_s, body, {}}),
                  rejected(uR"(read_file: argument "path" must be a string)"_s));
    }
}

TEST_F(FileCommands, WriteStoresTheBodyAndLeavesOnlyTheTarget)
{
    const QString target = path(u"board.olvarent"_s);
    // The body's parts follow one another in the file, an empty one adding nothing.
    const QByteArray bytes = everyByteValue();
    const QList<QByteArray> parts{bytes.first(100), {}, bytes.sliced(100)};
    EXPECT_EQ(call({u"write_file"_s, parts, {{"X-PATH", target.toUtf8().toPercentEncoding()}}}),
              jsonReply(nullptr));
    EXPECT_EQ(contents(target), everyByteValue());
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, WriteReplacesTheWholeTarget)
{
    const QString target = path(u"board.olvarent"_s);
    const struct
    {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {QByteArray(10'000, 'o'), "short"},
        {"short", QByteArray(10'000, 'n')},
        {"old content", QByteArray()},
    };
    for (const auto& c : cases) {
        put(target, c.before);
        EXPECT_EQ(writeFile(target, c.after), jsonReply(nullptr));
        EXPECT_EQ(contents(target), c.after);
    }
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, WriteTruncatesAndReusesAStaleTemporaryFile)
{
    const QString target = path(u"board.olvarent"_s);
    put(target + u".tmp"_s, QByteArray(50'000, 's'));
    EXPECT_EQ(writeFile(target, "fresh"), jsonReply(nullptr));
    EXPECT_EQ(contents(target), QByteArray("fresh"));
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, WriteDecodesThePercentEncodedUtf8Path)
{
    const QByteArray folder = m_dir.path().toUtf8().toPercentEncoding();
    const struct
    {
        QByteArray encodedName;
        QString name;
    } cases[] = {
        {"%C3%A9", u"\u00E9"_s},
        {"%c3%a9", u"\u00E9"_s},
        {"bad%FFname", u"bad\uFFFDname"_s},
        {"tab%09and\tspace ok+%2B", u"tab\tand\tspace ok++"_s},
        {"%%41", u"%A"_s},
    };
    for (const auto& c : cases) {
        const QByteArray body = "for " + c.encodedName;
        EXPECT_EQ(writeFileRaw(folder + "%2F" + c.encodedName, body), jsonReply(nullptr));
        EXPECT_EQ(contents(path(c.name)), body) << c.encodedName.toStdString();
    }
    EXPECT_EQ(entries().size(), qsizetype(std::size(cases)) - 1) << "é written twice";
}

TEST_F(FileCommands, WriteRefusesAJsonBodyBeforeLookingAtTheHeader)
{
    const QString target = path(u"board.olvarent"_s);
    const QList<std::pair<QByteArray, QByteArray>> headerSets[] = {
        {}, {{"x-path", target.toUtf8().toPercentEncoding()}}};
    for (const auto& headers : headerSets) {
        EXPECT_EQ(call({u"write_file"_s, nlohmann::json{{"bytes", "abc"}}, headers}),
                  rejected(u"expected a binary body"_s));
    }
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(FileCommands, WriteRefusesAMissingOrUnencodedPathHeader)
{
    const QByteArray encodedFolder = m_dir.path().toUtf8().toPercentEncoding() + "%2F";
    const QList<std::pair<QByteArray, QByteArray>> headerSets[] = {
        {},
        {{"path", encodedFolder + "a"}},
        {{"x-path", encodedFolder + "caf\xC3\xA9"}},
        {{"x-path", encodedFolder + "a\x7F"}},
        {{"x-path", encodedFolder + "a\nb"}},
        {{"x-path", encodedFolder + "a\x1F"}},
    };
    for (const auto& headers : headerSets) {
        EXPECT_EQ(call({u"write_file"_s, QList<QByteArray>{"content"}, headers}),
                  rejected(u"missing x-path header"_s));
    }
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(FileCommands, WriteRefusesAnEmptyPathWithoutTouchingTheDisk)
{
    EXPECT_EQ(writeFileRaw("", "content"), rejected(u"x-path header names no file"_s));
    EXPECT_FALSE(QFileInfo::exists(u".tmp"_s));
}

TEST_F(FileCommands, WriteThatCannotCreateTheTemporaryFileNamesTheTarget)
{
    put(path(u"plain"_s), "x");
    const QString target = path(u"plain/board.olvarent"_s);
    EXPECT_EQ(writeFile(target, "content"),
              rejected(target + u": Not a directory (os error 20)"_s));
    EXPECT_EQ(contents(path(u"plain"_s)), QByteArray("x"));
}

TEST_F(FileCommands, FailedWriteKeepsTheTargetAndRemovesTheTemporaryFile)
{
    // The temporary name leads to a device that accepts no data, even from root.
    const QString target = path(u"board.olvarent"_s);
    put(target, "old");
    ASSERT_TRUE(QFile::link(u"/dev/full"_s, target + u".tmp"_s));
    EXPECT_EQ(writeFile(target, "new content"),
              rejected(target + u": No space left on device (os error 28)"_s));
    EXPECT_EQ(contents(target), QByteArray("old"));
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile)
{
    const QString target = path(u"board.olvarent"_s);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(target + u"/inside"_s));
    EXPECT_EQ(writeFile(target, "content"), rejected(target + u": Is a directory (os error 21)"_s));
    EXPECT_TRUE(QFileInfo(target + u"/inside"_s).isDir());
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, WriteRefusesAPathWithANulCharacterInsteadOfCuttingItShort)
{
    const QString near = path(u"a"_s);
    put(near, "keep");
    const QString target = near + QChar(u'\0') + u"b"_s;
    EXPECT_EQ(writeFileRaw(near.toUtf8().toPercentEncoding() + "%00b", "content"),
              rejected(target + u": file name contained an unexpected NUL byte"_s));
    EXPECT_EQ(contents(near), QByteArray("keep"));
    EXPECT_EQ(entries(), QStringList{u"a"_s});
}

TEST_F(FileCommands, StartupPathRepliesWithTheArgumentOrNull)
{
    CommandChannel channel;
    registerFileCommands(channel, {u"olvarent"_s, u"-x"_s, uR"(C:\a b.olvarent)"_s});
    const CommandReply named =
        channel.call({u"startup_path"_s, QByteArray("ignored"), {}}).result();
    EXPECT_EQ(named, jsonReply(R"(C:\a b.olvarent)"));
    EXPECT_EQ(std::get<nlohmann::json>(named.value).dump(), R"("C:\\a b.olvarent")");

    // The fixture's channel was given the program's name alone.
    EXPECT_EQ(call({u"startup_path"_s, nlohmann::json::object(), {}}), jsonReply(nullptr));
}

} // namespace
