// Wrong uses and damaged files given to render and thumbnail.
#include "tool/draw_test_support.h"

#include <gtest/gtest.h>

namespace {

// Saves a small valid project for each test, so that a failure comes from the one thing the test
// makes wrong. Both items show the same 64 x 48 image, "b" at half its size.
struct DrawFailures : ToolTest
{
    Doc doc{QStringLiteral("Board")};
    QString project;
    // Only a path: the fixture makes no file here, so one found after a run was written by a
    // command.
    QString out = path(QStringLiteral("out.png"));

    DrawFailures()
    {
        const QString image =
            addImage(doc, encodedImage(gradient(64, 48), "PNG"), "image/png", QSize(64, 48));
        doc.setItems({{"a", image, 0, 0, 64, 48}, {"b", image, 80, 10, 32, 24}});
        project = put(QStringLiteral("board.olvarent"), encodeProject(doc));
    }
    ~DrawFailures() override { doc.dispose(); }

    // Both commands, each with the arguments that name the project and the picture.
    static QList<QStringList> commandsOn(const QString& file, const QString& picture)
    {
        // thumbnail is refused without a size, so it gets one here; render draws without. Both
        // lists are thus complete, and only the file or the picture they name can make them fail.
        return {{"render", file, picture}, {"thumbnail", "-s", "128", file, picture}};
    }
};

// Every case must end with the usage status, the exact message and no picture. The cases share one
// project and one output path, so nothing may be left behind by an earlier one.
TEST_F(DrawFailures, WrongUsesAreRefusedWithTheCommandsUsageAndWriteNothing)
{
    struct Case
    {
        // The command's name must come first: usageError() takes it from there for the line that
        // points to --help.
        QStringList arguments;
        QString message;
    };
    // Numbers are tried just outside their range, such as 0 and 16385 for a width of 1 to 16384,
    // and as text that is no whole number. "nan" and "inf" stand apart because number parsers
    // commonly accept them, and infinity would even pass a plain test for above 0. In the last
    // case the complaint is about -x, which shows that --size=64 was taken as a valid size.
    const QList<Case> cases = {
        {{"render"}, "a project FILE and an OUT.png to write are needed"},
        {{"render", project}, "a project FILE and an OUT.png to write are needed"},
        {{"render", project, out, "extra"}, "unexpected argument 'extra'"},
        {{"render", project, out, "--width", "0"},
         "--width takes a whole number of pixels from 1 to 16384, not '0'"},
        {{"render", project, out, "--width", "16385"},
         "--width takes a whole number of pixels from 1 to 16384, not '16385'"},
        {{"render", project, out, "--width=12.5"},
         "--width takes a whole number of pixels from 1 to 16384, not '12.5'"},
        {{"render", project, out, "--width"}, "--width needs a value"},
        {{"render", project, out, "--scale", "0"},
         "--scale takes a number of pixels per board unit above 0, not '0'"},
        {{"render", project, out, "--scale", "-2"},
         "--scale takes a number of pixels per board unit above 0, not '-2'"},
        {{"render", project, out, "--scale", "nan"},
         "--scale takes a number of pixels per board unit above 0, not 'nan'"},
        {{"render", project, out, "--scale", "inf"},
         "--scale takes a number of pixels per board unit above 0, not 'inf'"},
        {{"render", project, out, "--width", "100", "--scale", "1"},
         "give one --width or one --scale"},
        {{"render", project, out, "--theme", "blue"}, "--theme takes light or dark, not 'blue'"},
        {{"render", project, out, "--transparent=yes"}, "unknown option '--transparent=yes'"},
        {{"render", project, out, "-w", "10"}, "unknown option '-w'"},
        {{"render", project, project}, "OUT.png is the project file itself"},
        {{"render", project, QFileInfo(out).path() + "/board.webp"},
         "pictures are written as PNG (.png) or JPEG (.jpg, .jpeg), not as .webp"},
        {{"render", project, QFileInfo(out).path() + "/board.jpg", "--transparent"},
         "--transparent needs a PNG: a JPEG has no transparency"},
        {{"thumbnail", project, out}, "-s SIZE is needed"},
        {{"thumbnail", "-s", "0", project, out},
         "-s takes a whole number of pixels from 1 to 4096, not '0'"},
        {{"thumbnail", "-s", "4097", project, out},
         "-s takes a whole number of pixels from 1 to 4096, not '4097'"},
        {{"thumbnail", "-sbig", project, out},
         "-s takes a whole number of pixels from 1 to 4096, not 'big'"},
        {{"thumbnail", "-s", "128", "-s", "256", project, out}, "give one -s SIZE"},
        {{"thumbnail", "-s", "128", project}, "a project FILE and an OUT.png to write are needed"},
        {{"thumbnail", "-s"}, "-s needs a value"},
        {{"thumbnail", "--size=64", "-x", project, out}, "unknown option '-x'"},
    };
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // One case names the project as its own output, so its bytes are kept to show that it was not
    // overwritten.
    const QByteArray before = saved.readAll();
    for (const Case& c : cases) {
        const ToolRun result = run(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.status, TOOL_USAGE) << name;
        EXPECT_EQ(result.err, usageError(c.arguments[0], c.message)) << name;
        EXPECT_FALSE(QFile::exists(out)) << name;
    }
    // Opened anew instead of rewinding the first handle, which would go on showing the old file if
    // a command had replaced it with a new one.
    QFile kept(project);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
}

// Each bad file goes through both commands, which must fail with the same line for it.
TEST_F(DrawFailures, AFileThatCannotBeDrawnIsNamedWithTheProgramsMessageAndLeavesThePictureAlone)
{
    const QByteArray whole = encodeProject(doc);
    QByteArray newer = whole;
    // Byte 8 is the first after the eight letters of the signature, the low byte of the version,
    // which is 1 in a current file. The header below spells out the same layout: 8 bytes of
    // signature, 4 of version, 4 of header length (2) and the 2 bytes "[]", 18 in all. The size is
    // passed because the text holds zero bytes, at which a plain C string would end.
    newer[8] = 2;
    // A header that is JSON but no object.
    const QByteArray notAnObject = QByteArray("OLVARENT\x01\0\0\0\x02\0\0\0[]", 18);
    struct Case
    {
        QString file;
        QString message;
    };
    // The first two messages are the system's own, the others the program's. "OLVAR" is shorter
    // than the signature itself.
    const QList<Case> cases = {
        {path("missing.olvarent"), "No such file or directory (os error 2)"},
        {m_dir.path(), "Is a directory (os error 21)"},
        {put("text.olvarent", "Some notes, not a board."), "This is not an Olvarent project file."},
        {put("short.olvarent", "OLVAR"), "This is not an Olvarent project file."},
        {put("newer.olvarent", newer), "This project was saved by a newer version of Olvarent."},
        {put("json.olvarent", notAnObject), "The project file is damaged."},
        // The header tells of more bytes than the file holds.
        {put("header.olvarent", whole.left(40)), "The project file is damaged."},
        // The image's bytes end beyond the end of the file.
        {put("cut.olvarent", whole.chopped(1)), "The project file is damaged."},
    };
    for (const Case& c : cases) {
        for (const QStringList& arguments : commandsOn(c.file, out)) {
            // Written again before each run, so that both commands meet an existing picture; one
            // that opened its output before reading the project would empty it.
            put(QStringLiteral("out.png"), "the picture drawn before");
            const ToolRun result = run(arguments);
            const std::string name = arguments.join(' ').toStdString();
            EXPECT_EQ(result.status, TOOL_FAILED) << name;
            EXPECT_EQ(result.err, failure(c.file, c.message)) << name;
            QFile kept(out);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "the picture drawn before") << name;
        }
    }
}

TEST_F(DrawFailures, APictureThatCannotBeWrittenIsNamed)
{
    // The folder is never made, so the project loads and only the writing of the picture can fail.
    const QString folder = path(QStringLiteral("no such folder"));
    for (const QStringList& arguments : commandsOn(project, folder + "/out.png")) {
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.status, TOOL_FAILED) << arguments.join(' ').toStdString();
        // With an empty message failure() gives the file's name, a colon, a space and a newline.
        // Without that newline it is a prefix that leaves the reason open.
        EXPECT_TRUE(result.err.startsWith(failure(folder + "/out.png", {}).chopped(1)))
            << result.err;
    }
}

} // namespace
