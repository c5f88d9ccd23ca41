// Each command that reads a project, on files that are no sound project: one line on standard
// error, "olvarent-tool: FILE: reason" with the program's own message, status 1, nothing else.
#include "model/app_error.h"
#include "tool/tool_test_support.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// One broken file: the name goes into the failure trace, the bytes are the whole file, and the
// message is expected from the reader and the tool alike.
struct Damage
{
    const char* name;
    QByteArray bytes;
    // The message the program shows for the file.
    QString message;
};

// Its offset and length cover exactly the three data bytes "png" used below, so the asset gives no
// cause for refusing the file with the item of no size.
const QByteArray SOUND_ASSET =
    R"({"id":"a","mime":"image/png","width":1,"height":1,"offset":0,"length":3})";

QList<Damage> damages()
{
    const QString damaged = u"The project file is damaged."_s;
    // Two of these are wrong in their lengths: a header said to be 1000 bytes long with two
    // present, and an image of 5 bytes from offset 2, ending at 7 where 4 bytes of data follow the
    // header.
    return {
        {"not a project", "GIF89a and the rest", u"This is not an Olvarent project file."_s},
        {"too short for a header", "OLVAR", u"This is not an Olvarent project file."_s},
        {"newer format", projectBytes("{}", {}, FORMAT_VERSION + 1),
         u"This project was saved by a newer version of Olvarent."_s},
        {"header longer than the file",
         PROJECT_MAGIC + littleEndian32(1) + littleEndian32(1000) + "{}", damaged},
        {"header not an object", projectBytes("[1,2]"), damaged},
        {"image beyond the end",
         projectBytes(R"({"assets":[{"id":"a","width":1,"height":1,"offset":2,"length":5}]})",
                      "abcd"),
         damaged},
        {"item of no size",
         projectBytes(R"({"items":[{"id":"i","assetId":"a","x":0,"y":0,"w":0,"h":1}],"assets":[)" +
                          SOUND_ASSET + "]}",
                      "png"),
         damaged},
        {"view of text", projectBytes(R"({"view":{"x":"left","y":0,"zoom":1}})"), damaged},
    };
}

class DamagedFiles : public ToolTest
{
protected:
    // The tool's lines for a command run on a file, and what it left in the folder.
    void expectFailure(const QStringList& arguments, const QString& file, const QString& message)
    {
        // Names are compared, not contents, so a new file or folder shows but a rewritten one does
        // not.
        const QStringList before = namesUnder(m_dir.path());
        // Qualified because the variable is itself called run and hides the method from its own
        // initialiser.
        const ToolRun run = ToolTest::run(arguments);
        EXPECT_EQ(run.status, TOOL_FAILED);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(run.err, (u"olvarent-tool: "_s + file + u": "_s + message + u'\n').toUtf8());
        EXPECT_EQ(namesUnder(m_dir.path()), before);
    }
};

TEST_F(DamagedFiles, EachCommandNamesTheFileWithTheProgramsMessage)
{
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        const QString file = put(u"board.olvarent"_s, damage.bytes);
        // The program's reader says the same of the whole file.
        try {
            readProject(damage.bytes, u"board"_s);
            ADD_FAILURE() << "the reader took it";
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), damage.message);
        }
        for (const QString& command : {u"info"_s, u"verify"_s})
            expectFailure({command, file}, file, damage.message);
        expectFailure({u"extract"_s, file, path(u"out"_s)}, file, damage.message);
        EXPECT_FALSE(QFileInfo::exists(path(u"out"_s)));
    }
}

TEST_F(DamagedFiles, HeaderThatIsNoJsonGetsTheReadersOwnMessage)
{
    // The JSON stops where the title's value should come. The wording is taken from the reader at
    // run time, so the test is not tied to a parser's text; it stays empty if nothing was thrown,
    // and then the assertion ends the test.
    const QByteArray bytes = projectBytes("{\"title\":");
    QString message;
    try {
        readProject(bytes, u"board"_s);
    } catch (const AppError& error) {
        message = error.message();
    }
    ASSERT_FALSE(message.isEmpty());
    const QString file = put(u"board.olvarent"_s, bytes);
    expectFailure({u"info"_s, u"--json"_s, file}, file, message);
    expectFailure({u"verify"_s, file}, file, message);
}

TEST_F(DamagedFiles, AFileThatCannotBeReadGetsTheSystemsMessage)
{
    const QString missing = path(u"missing.olvarent"_s);
    const QString folder = path(u"folder.olvarent"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // /dev/zero can be opened but never ends, so it has to be refused by its kind and not by
    // trying to read it through.
    const struct
    {
        QString file;
        QString message;
    } cases[] = {
        {missing, u"No such file or directory (os error 2)"_s},
        {folder, u"Is a directory (os error 21)"_s},
        {u"/dev/zero"_s, u"not a regular file"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        expectFailure({u"info"_s, c.file}, c.file, c.message);
        expectFailure({u"verify"_s, c.file}, c.file, c.message);
        expectFailure({u"extract"_s, c.file, path(u"out"_s)}, c.file, c.message);
    }
}

TEST_F(DamagedFiles, VerifyNamesTheImageThatDoesNotDecode)
{
    const QByteArray png = solidImage(8, 8, Qt::red, "PNG");
    // The items use just the first image; verify still reports the second, so it looks at what is
    // stored and not merely at what is placed on the board.
    const QString file =
        put(u"board.olvarent"_s,
            projectOf(u"Board"_s, {Item{u"i"_s, u"good"_s, 0, 0, 8, 8}},
                      {storedAsset(u"good"_s, png, u"image/png"_s, 8, 8),
                       storedAsset(u"bad\n1"_s, "no image at all", u"image/png"_s, 8, 8),
                       storedAsset(u"cut"_s, png.left(png.size() / 2), u"image/png"_s, 8, 8)}));
    const ToolRun run = ToolTest::run({u"verify"_s, file});
    EXPECT_EQ(run.status, TOOL_FAILED);
    EXPECT_EQ(run.out, QByteArray());
    const QByteArray expected = "olvarent-tool: " + file.toUtf8() +
                                ": image bad\\u000a1: The file could not be read as an image";
    EXPECT_TRUE(run.err.startsWith(expected)) << run.err;
    EXPECT_EQ(run.err.count('\n'), 1);
}

} // namespace
