/*
 * Checks read_file, write_file and startup_path by sending them through a real channel and looking
 * at both the reply and the disk. The helpers build a request, the fixture's call() blocks until
 * the worker has answered, and the reply is compared whole, error text included. Save tests also
 * look at the target's content and often at the folder's full listing, which is how a leftover
 * temporary file shows. The handlers run in the test's own process, so umask, file size limit and
 * signal handling changed by a test apply to them too and are set back afterwards. The error
 * numbers and /proc paths are Linux ones.
 */
#include "host/command_channel.h"
#include "host/command_line.h"
#include "host/file_commands_fixture.h"
#include "host/test_support.h"
#include "project/mapped_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Returns 768 bytes: 0 to 255, three times over. NUL, line ends and bytes that are not valid UTF-8
// are all among them, so a text conversion or a stop at NUL changes the result.
QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes.append(static_cast<char>(value));
    }
    return bytes;
}

// Adds request builders to the fixture's folder and channel. writeFile() encodes the path properly
// and goes through writeFileRaw(), which sends the header as given so that tests can also pass
// malformed ones.
class FileCommands : public FileCommandsFixture
{
protected:
    // Every name in the folder, hidden ones and dangling links included.
    QStringList entries() const
    {
        // QDir::System is what makes dangling links appear. The result is sorted by name, so lists
        // compared with it must be in that order too.
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    CommandReply readFile(nlohmann::json body)
    {
        return call({u"read_file"_s, std::move(body), {}});
    }

    CommandReply writeFileRaw(const QByteArray& xPath, QByteArray body)
    {
        // The body goes as a list of one part; a test that needs several parts builds its call
        // itself.
        return call({u"write_file"_s, QList<QByteArray>{std::move(body)}, {{"x-path", xPath}}});
    }

    CommandReply writeFile(const QString& target, QByteArray body)
    {
        // Percent-encoding also covers the separators: "/" becomes "%2F" and "é" becomes "%C3%A9",
        // so the header holds plain ASCII whatever the folder is called.
        return writeFileRaw(target.toUtf8().toPercentEncoding(), std::move(body));
    }
};

TEST_F(FileCommands, ReadReturnsTheFileByteForByte)
{
    // The empty file comes first, then 768 bytes at the same path, so an empty reply must be a
    // success and not a rejection.
    for (const QByteArray& bytes : {QByteArray(), everyByteValue()}) {
        put(path(u"board.olvarent"_s), bytes);
        EXPECT_EQ(readFile({{"path", path(u"board.olvarent"_s).toStdString()}}), bytesReply(bytes));
    }
}

TEST_F(FileCommands, ReadGoesOnPastTheReportedLength)
{
    // Files under /proc report a length of zero while they have content.
    QFile cmdline(u"/proc/self/cmdline"_s);
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    // The worker is a thread of this process, so /proc/self names the same process for the handler
    // as it does here.
    const QByteArray expected = cmdline.readAll();
    // With nothing to expect, a read that trusted the reported zero length would pass unnoticed.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(readFile({{"path", "/proc/self/cmdline"}}), bytesReply(expected));
}

TEST_F(FileCommands, ReadRefusesAPipeOrADeviceAtOnce)
{
    // A pipe that nobody writes to would hold the worker, and every later save, for good.
    const QString pipe = path(u"board.olvarent"_s);
    const QByteArray nativePipe = QFile::encodeName(pipe);
    ASSERT_EQ(::mkfifo(nativePipe.constData(), 0600), 0);
    // Goes to the channel directly because the fixture's call() waits for the result, and a read
    // stuck on the pipe would then hang the test.
    QFuture<CommandReply> reply =
        m_channel.call({u"read_file"_s, nlohmann::json{{"path", pipe.toStdString()}}, {}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reply.isFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool answered = reply.isFinished();
    // Opening a pipe for writing without blocking succeeds only while a reader has it open.
    // Closing it again gives that reader an end of file, without which result() below would never
    // return.
    if (!answered) {
        // A writer that comes and goes ends the read, so that the test can report the wait.
        const int writer = ::open(nativePipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(answered) << "read_file waited on the pipe";
    EXPECT_EQ(reply.result(), rejected(pipe + u": not a regular file"_s));

    // A device that never ends: read whole, it would fill the memory.
    EXPECT_EQ(readFile({{"path", "/dev/zero"}}), rejected(u"/dev/zero: not a regular file"_s));
}

TEST_F(FileCommands, ReadAskedToMapMapsWhatItCanAndReadsTheRest)
{
    const QString board = path(u"board.olvarent"_s);
    put(board, everyByteValue());
    // Asks for a mapping with "map": true; the reply has the same form either way, so only
    // isMappedFile() tells the two apart.
    const auto mapped = [this](const QString& file) {
        return readFile({{"path", file.toStdString()}, {"map", true}});
    };
    const CommandReply reply = mapped(board);
    EXPECT_EQ(reply, bytesReply(everyByteValue()));
    EXPECT_TRUE(isMappedFile(std::get<QByteArray>(reply.value)));

    // Open for writing here, the file cannot be leased: it is read into memory as without "map".
    const QString written = path(u"written.olvarent"_s);
    put(written, everyByteValue());
    QFile writer(written);
    // Append opens for writing without truncating, so the content is still there to compare. The
    // file must stay open until the call has replied, since it is the open writer that rules out
    // the lease.
    ASSERT_TRUE(writer.open(QIODevice::Append));
    const CommandReply copied = mapped(written);
    EXPECT_EQ(copied, bytesReply(everyByteValue()));
    EXPECT_FALSE(isMappedFile(std::get<QByteArray>(copied.value)));

    // What cannot be mapped fails as a read fails.
    EXPECT_EQ(mapped(u"/dev/zero"_s), rejected(u"/dev/zero: not a regular file"_s));
    EXPECT_EQ(mapped(path(u"missing"_s)),
              rejected(path(u"missing"_s) + u": No such file or directory (os error 2)"_s));
}

TEST_F(FileCommands, ASaveOverAMappedFileLeavesItsMappedBytesAsTheyWere)
{
    const QString board = path(u"board.olvarent"_s);
    put(board, everyByteValue());
    const CommandReply reply = readFile({{"path", board.toStdString()}, {"map", true}});
    // Holds on to the bytes from before the save, to be compared after it.
    const QByteArray mapped = std::get<QByteArray>(reply.value);
    ASSERT_TRUE(isMappedFile(mapped));

    // The save renames a new file over the old one, which breaks no lease.
    EXPECT_EQ(writeFile(board, QByteArray(everyByteValue().size(), 'n')), jsonReply(nullptr));
    // The new content has the same length as the old, 768 bytes, so only the byte values can tell
    // which file the mapping shows.
    EXPECT_EQ(contents(board), QByteArray(everyByteValue().size(), 'n'));
    EXPECT_EQ(mapped, everyByteValue());
}

TEST_F(FileCommands, ReadOfALargeFileReadBySeveralThreadsKeepsEveryByteInPlace)
{
    // Large enough to be read in ranges side by side, of a length that does not divide evenly,
    // every byte telling its place.
    QByteArray bytes(130'000'007, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes, which would hide a range misplaced by a multiple of
    // that. Adding i / 251 shifts the pattern: byte 0 is 0, while byte 256 is 1792 + 1 = 1793,
    // whose low eight bits are 1.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    put(path(u"large.olvarent"_s), bytes);
    const CommandReply reply = readFile({{"path", path(u"large.olvarent"_s).toStdString()}});
    // A rejection holds no byte array and gives null here, which ends the test before the
    // comparison.
    const auto* read = std::get_if<QByteArray>(&reply.value);
    ASSERT_NE(read, nullptr);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both arrays, 130 MB each, on a
    // mismatch.
    EXPECT_TRUE(*read == bytes);
}

TEST_F(FileCommands, ReadFailuresNameThePathAndTheSystemError)
{
    put(path(u"plain"_s), "x");
    // In turn: nothing at the path, a folder, a path that goes through a regular file, and a path
    // with a NUL in it. Cut at the NUL, the last would name the existing file "plain" and the read
    // would succeed.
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
    // A binary body, objects with the key missing or misnamed, values of the wrong type, and a
    // bare string that is not inside an object: each gets the same message, even where a usable
    // path could be picked out.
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
    // Splits the 768 bytes into 100, none and 668, so lost or reordered parts show in the content.
    // The header name is in capitals here, as its letter case must not matter.
    const QList<QByteArray> parts{bytes.first(100), {}, bytes.sliced(100)};
    EXPECT_EQ(call({u"write_file"_s, parts, {{"X-PATH", target.toUtf8().toPercentEncoding()}}}),
              jsonReply(nullptr));
    EXPECT_EQ(contents(target), everyByteValue());
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, WriteReplacesTheWholeTarget)
{
    const QString target = path(u"board.olvarent"_s);
    // Going from 10,000 bytes to 5 would leave a tail of old bytes if the target were overwritten
    // without being cut. The last case checks that an empty body empties the file and does not
    // count as nothing to do.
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
    // Three saves in a row have left no temporary file behind.
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, WriteNeverWritesThroughWhatLiesAtTheOldTemporaryName)
{
    // Whatever another user or program placed at "<target>.tmp" is neither written to nor in the
    // way: a link to an unrelated file, a file, a folder.
    const QString target = path(u"board.olvarent"_s);
    const QString unrelated = path(u"unrelated"_s);
    put(unrelated, "unrelated content");
    ASSERT_TRUE(QFile::link(unrelated, target + u".tmp"_s));
    EXPECT_EQ(writeFile(target, "project"), jsonReply(nullptr));
    EXPECT_EQ(contents(target), QByteArray("project"));
    EXPECT_EQ(contents(unrelated), QByteArray("unrelated content"));
    // The link itself must survive as well, still pointing at the same file.
    EXPECT_EQ(QFileInfo(target + u".tmp"_s).symLinkTarget(), unrelated);

    // Removes the link and not the file it points to, so "unrelated" is still in the listing at
    // the end.
    QFile::remove(target + u".tmp"_s);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"board.olvarent.tmp"_s));
    EXPECT_EQ(writeFile(target, "second"), jsonReply(nullptr));
    EXPECT_EQ(contents(target), QByteArray("second"));
    EXPECT_EQ(entries(),
              (QStringList{u"board.olvarent"_s, u"board.olvarent.tmp"_s, u"unrelated"_s}));
}

TEST_F(FileCommands, WriteThroughASymbolicLinkReplacesTheFileItLeadsTo)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"store/deeper"_s));
    const QString real = path(u"store/deeper/board.olvarent"_s);
    put(real, "old");
    // A relative link counts from its own folder; links lead on to further links.
    ASSERT_EQ(::symlink("deeper/board.olvarent", QFile::encodeName(path(u"store/inner"_s))), 0);
    // The chain runs outer.olvarent, store/inner, store/deeper/board.olvarent. The second link's
    // text is relative to store; taken from the folder of the first link it would lead to a
    // "deeper" that does not exist.
    ASSERT_EQ(::symlink("store/inner", QFile::encodeName(path(u"outer.olvarent"_s))), 0);
    ASSERT_TRUE(QFile::link(real, path(u"absolute.olvarent"_s)));

    for (const QString& link : {path(u"outer.olvarent"_s), path(u"absolute.olvarent"_s)}) {
        // The body names the link, so the second round cannot pass on what the first one wrote.
        const QByteArray body = "through " + link.toUtf8();
        EXPECT_EQ(writeFile(link, body), jsonReply(nullptr));
        // A rename onto the link's own path would turn the link into a regular file and leave the
        // real one old.
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        EXPECT_EQ(contents(real), body);
    }
    EXPECT_TRUE(QFileInfo(path(u"store/inner"_s)).isSymLink());
    // No temporary file remains beside the real file either.
    EXPECT_EQ(QDir(path(u"store/deeper"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"board.olvarent"_s});

    // A link that leads nowhere yet creates the file it names.
    ASSERT_EQ(::symlink("store/new.olvarent", QFile::encodeName(path(u"pending.olvarent"_s))), 0);
    EXPECT_EQ(writeFile(path(u"pending.olvarent"_s), "created"), jsonReply(nullptr));
    EXPECT_TRUE(QFileInfo(path(u"pending.olvarent"_s)).isSymLink());
    EXPECT_EQ(contents(path(u"store/new.olvarent"_s)), QByteArray("created"));

    // A loop of links has no file at its end.
    const QString loop = path(u"loop.olvarent"_s);
    // The link names itself, so following it never ends; the reply must be the system's own error
    // for that.
    ASSERT_EQ(::symlink("loop.olvarent", QFile::encodeName(loop)), 0);
    EXPECT_EQ(writeFile(loop, "content"),
              rejected(loop + u": Too many levels of symbolic links (os error 40)"_s));
}

// Follows links and includes the set-ID and sticky bits. A failed stat gives 0, which none of the
// callers expects, so it fails their check.
mode_t permissionBits(const QString& file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(FileCommands, WriteKeepsTheTargetsPermissionBitsAndGivesANewFileTheUsualOnes)
{
    const QString target = path(u"board.olvarent"_s);
    put(target, "old");
    // 02770 carries the set-group-ID bit, which code that copied only the lower nine bits would
    // lose.
    for (const mode_t bits : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(02770)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), bits), 0);
        EXPECT_EQ(writeFile(target, "content"), jsonReply(nullptr));
        EXPECT_EQ(permissionBits(target), bits) << std::oct << bits;
    }

    // The umask belongs to the whole process, so the worker's save sees it. The usual 0666 without
    // the bits of 027 leaves 0640, the value expected below.
    const mode_t before = ::umask(027);
    EXPECT_EQ(writeFile(path(u"new.olvarent"_s), "content"), jsonReply(nullptr));
    ::umask(before);
    EXPECT_EQ(permissionBits(path(u"new.olvarent"_s)), mode_t(0640));
}

TEST_F(FileCommands, WriteKeepsTheTargetsOwnerAndGroupWhereAllowed)
{
    const QString target = path(u"board.olvarent"_s);
    put(target, "old");
    // Owner and group get different numbers so that a mix-up of the two shows.
    if (::chown(QFile::encodeName(target).constData(), 4321, 4322) != 0)
        GTEST_SKIP() << "only a privileged user may give a file away";
    EXPECT_EQ(writeFile(target, "content"), jsonReply(nullptr));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, uid_t(4321));
    EXPECT_EQ(info.st_gid, gid_t(4322));
}

TEST_F(FileCommands, WriteRemovesOnlyTheTemporaryFilesThatEarlierSavesOfTheTargetLeft)
{
    const QString target = path(u"board.olvarent"_s);
    put(target, "old");
    // Left by saves of this target that were killed midway.
    put(path(u"board.olvarent.a1b2c3d4.tmp"_s), QByteArray(10'000, 'p'));
    // Both leftovers have the form target, dot, eight lower-case hex digits, ".tmp". The names
    // kept below each miss it by one point: capitals, seven digits, text after ".tmp", another
    // target, no digits, or text before the target's name.
    put(path(u"board.olvarent.00000000.tmp"_s), "partial");
    // Not such leftovers, or not of this target, or not free to go.
    const QStringList kept{
        u"board.olvarent.ABCD1234.tmp"_s,
        u"board.olvarent.a1b2c3d.tmp"_s,
        u"board.olvarent.a1b2c3d4.tmp.keep"_s,
        u"other.olvarent.a1b2c3d4.tmp"_s,
        u"board.olvarent.tmp"_s,
        u"xboard.olvarent.a1b2c3d4.tmp"_s,
    };
    for (const QString& name : kept)
        put(path(name), "keep");
    // The name fits the pattern, but it is a folder with something in it and has to stay.
    const QString folder = u"board.olvarent.f0f0f0f0.tmp"_s;
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(folder + u"/inside"_s));
    const QString link = u"board.olvarent.11111111.tmp"_s;
    // This name fits too, but it is a link, and it leads to a file that must also survive.
    ASSERT_TRUE(QFile::link(path(u"other.olvarent.a1b2c3d4.tmp"_s), path(link)));
    // A save of the same target under way elsewhere holds its file locked.
    const QString busy = u"board.olvarent.22222222.tmp"_s;
    put(path(busy), "being written");
    // A flock belongs to the opened file and not to the process, so this lock holds against the
    // save even though both run in one process. Read access is enough to take it.
    const int busyFile = ::open(QFile::encodeName(path(busy)).constData(), O_RDONLY);
    ASSERT_GE(busyFile, 0);
    ASSERT_EQ(::flock(busyFile, LOCK_EX), 0);

    // The lock has to be held until this reply is there; closing the file afterwards releases it.
    EXPECT_EQ(writeFile(target, "new"), jsonReply(nullptr));
    ::close(busyFile);

    // Everything but the two true leftovers. Sorting is needed because entries() lists by name.
    QStringList expected = kept;
    expected << u"board.olvarent"_s << folder << link << busy;
    expected.sort();
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(contents(target), QByteArray("new"));
    EXPECT_EQ(contents(path(u"other.olvarent.a1b2c3d4.tmp"_s)), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(path(folder + u"/inside"_s)).isDir());
}

TEST_F(FileCommands, WriteDecodesThePercentEncodedUtf8Path)
{
    const QByteArray folder = m_dir.path().toUtf8().toPercentEncoding();
    // Hex digits count in either case, bytes that are not UTF-8 become U+FFFD, a raw tab or space
    // passes, and "+" stays a plus sign instead of becoming a space. In "%%41" the first "%" has
    // no two hex digits after it and stays, then "%41" gives "A".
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
        // Made from the encoded spelling, so the two ways to write é store different bodies and
        // the second save must really replace the first.
        const QByteArray body = "for " + c.encodedName;
        EXPECT_EQ(writeFileRaw(folder + "%2F" + c.encodedName, body), jsonReply(nullptr));
        EXPECT_EQ(contents(path(c.name)), body) << c.encodedName.toStdString();
    }
    // Five cases give four files, since the first two decode to one name.
    EXPECT_EQ(entries().size(), qsizetype(std::size(cases)) - 1) << "é written twice";
}

TEST_F(FileCommands, WriteRefusesAJsonBodyBeforeLookingAtTheHeader)
{
    const QString target = path(u"board.olvarent"_s);
    // Once without a header and once with a valid one: the same reply to both shows that the body
    // is judged first.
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
    // No header, a wrong name, then raw bytes that should have been encoded: non-ASCII, DEL, a
    // line feed and another control character. All of them are answered as if the header were
    // absent.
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
    // ".tmp" in the working folder is where an empty path with that ending added would land.
    EXPECT_FALSE(QFileInfo::exists(u".tmp"_s));
}

TEST_F(FileCommands, WriteThatCannotCreateTheTemporaryFileNamesTheTarget)
{
    put(path(u"plain"_s), "x");
    const QString target = path(u"plain/board.olvarent"_s);
    // The message has to carry the path the caller asked for, not a temporary name the caller
    // never saw.
    EXPECT_EQ(writeFile(target, "content"),
              rejected(target + u": Not a directory (os error 20)"_s));
    EXPECT_EQ(contents(path(u"plain"_s)), QByteArray("x"));
}

TEST_F(FileCommands, FailedWriteKeepsTheTargetAndRemovesTheTemporaryFile)
{
    // A limit on the size of the files this process may write makes the write fail, even for root.
    const QString target = path(u"board.olvarent"_s);
    put(target, "old");
    struct rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Lowers only the soft limit; with the hard limit left alone, the process may raise it again
    // afterwards.
    const struct rlimit small = {1000, limit.rlim_max};
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an ordinary error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The reply is stored and checked later, so that the limit is lifted before the checks run.
    const CommandReply reply = writeFile(target, QByteArray(5000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(reply, rejected(target + u": File too large (os error 27)"_s));
    EXPECT_EQ(contents(target), QByteArray("old"));
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile)
{
    const QString target = path(u"board.olvarent"_s);
    // A file cannot be renamed over a folder, while a temporary file can still be created beside
    // it, so the save gets as far as the rename.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(target + u"/inside"_s));
    EXPECT_EQ(writeFile(target, "content"), rejected(target + u": Is a directory (os error 21)"_s));
    EXPECT_TRUE(QFileInfo(target + u"/inside"_s).isDir());
    EXPECT_EQ(entries(), QStringList{u"board.olvarent"_s});
}

TEST_F(FileCommands, WriteRefusesAPathWithANulCharacterInsteadOfCuttingItShort)
{
    const QString near = path(u"a"_s);
    // Cut at the NUL, the target would be this very file, and the save would overwrite it and
    // report success.
    put(near, "keep");
    const QString target = near + QChar(u'\0') + u"b"_s;
    EXPECT_EQ(writeFileRaw(near.toUtf8().toPercentEncoding() + "%00b", "content"),
              rejected(target + u": file name contained an unexpected NUL byte"_s));
    EXPECT_EQ(contents(near), QByteArray("keep"));
    EXPECT_EQ(entries(), QStringList{u"a"_s});
}

TEST_F(FileCommands, AFileNamedOnTheCommandLineInAnyBytesIsReadAndSavedInPlace)
{
    // Not UTF-8: the byte 0xFF alone.
    const QByteArray name = QFile::encodeName(m_dir.path()) + "/board\xFF.olvarent";
    const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "content", 7), 7);
    ::close(file);

    const char* const argv[] = {"olvarent", name.constData(), nullptr};
    // Registers the commands again on the fixture's channel, which so far knew the program's name
    // alone; the new arguments must take the place of the old for startup_path to find the file.
    registerFileCommands(m_channel, processArguments(2, argv));
    const CommandReply startup = call({u"startup_path"_s, nlohmann::json::object(), {}});
    // Hides the fixture's path() for the rest of this test.
    const auto* path = std::get_if<nlohmann::json>(&startup.value);
    ASSERT_TRUE(path && path->is_string());
    // The path travels as the UI's text does: UTF-8 in JSON, and percent-encoded for a save.
    const QString text = QString::fromStdString(path->get<std::string>());
    EXPECT_EQ(readFile({{"path", text.toStdString()}}), bytesReply("content"));
    EXPECT_EQ(writeFile(text, "saved"), jsonReply(nullptr));
    // Qt lists no name that is not UTF-8; the system does.
    std::vector<QByteArray> names;
    DIR* const listing = ::opendir(QFile::encodeName(m_dir.path()).constData());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    // Exactly one name, with its original bytes: a save under a converted spelling would have
    // added a second file.
    EXPECT_EQ(names, std::vector<QByteArray>{"board\xFF.olvarent"});
    const int reopened = ::open(name.constData(), O_RDONLY);
    ASSERT_GE(reopened, 0);
    char bytes[16] = {};
    // Five bytes, the length of "saved", out of a buffer of sixteen: nothing of the seven-byte
    // "content" is left. The zeros in the rest of the buffer end the string compared below.
    EXPECT_EQ(::read(reopened, bytes, sizeof bytes), 5);
    ::close(reopened);
    EXPECT_EQ(QByteArray(bytes), QByteArray("saved"));
}

TEST_F(FileCommands, StartupPathRepliesWithTheArgumentOrNull)
{
    // A channel of its own, so that the fixture's stays as it was set up for the last check.
    CommandChannel channel;
    // "-x" is passed over as an option, which leaves the path after it as the reply.
    registerFileCommands(channel, {u"olvarent"_s, u"-x"_s, uR"(C:\a b.olvarent)"_s});
    const CommandReply named =
        channel.call({u"startup_path"_s, QByteArray("ignored"), {}}).result();
    EXPECT_EQ(named, jsonReply(R"(C:\a b.olvarent)"));
    // Checks the JSON text too: each backslash is doubled there, and the space is left as it is.
    EXPECT_EQ(std::get<nlohmann::json>(named.value).dump(), R"("C:\\a b.olvarent")");

    // The fixture's channel was given the program's name alone.
    EXPECT_EQ(call({u"startup_path"_s, nlohmann::json::object(), {}}), jsonReply(nullptr));
}

} // namespace
