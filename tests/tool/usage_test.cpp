// Help, version and wrong uses of the tool and of each of its commands.
#include "app_identity.h"
#include "tool/tool_commands.h"
#include "tool/tool_test_support.h"

#include <QProcess>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// These names go both into the argument lists and into the search of the tool's own help, so a
// command added here must already be listed in that help and answer to --help.
const QStringList CORE_COMMANDS{u"info"_s, u"verify"_s, u"extract"_s, u"pack"_s};

using ToolUsage = ToolTest;

TEST_F(ToolUsage, HelpAndVersionOfTheToolAndOfEachCommand)
{
    const ToolRun version = run({u"--version"_s});
    EXPECT_EQ(version.status, TOOL_OK);
    EXPECT_EQ(version.out, "olvarent-tool " + QByteArray(APP_VERSION) + "\n");

    const ToolRun help = run({u"--help"_s});
    EXPECT_EQ(help.status, TOOL_OK);
    for (const QString& command : CORE_COMMANDS) {
        SCOPED_TRACE(command.toStdString());
        // The searched text holds the line break, the indent of two spaces and the space after the
        // name. A command that is merely mentioned in a sentence, or that begins a longer word,
        // does not pass.
        EXPECT_TRUE(help.out.contains("\n  " + command.toUtf8() + " ")) << help.out;

        // Help comes first, whatever else is on the line: it never reads or writes a file.
        const ToolRun own = run({command, path(u"missing"_s), u"--help"_s});
        EXPECT_EQ(own.status, TOOL_OK);
        EXPECT_EQ(own.err, QByteArray());
        EXPECT_TRUE(own.out.startsWith("Usage: olvarent-tool " + command.toUtf8() + " "))
            << own.out;
        // The size is counted in UTF-8 bytes, and a final line break gives one more, empty piece,
        // which passes.
        for (const QByteArray& line : own.out.split('\n'))
            EXPECT_LE(line.size(), 80) << line;
    }
    // The directory must still be empty after the runs, which shows that asking for help made no
    // file.
    EXPECT_EQ(namesUnder(m_dir.path()), QStringList());
}

TEST_F(ToolUsage, WrongUsesEndWithStatusTwoAndAPointerToTheHelp)
{
    // A sound project, so that a case that names it can fail for its arguments alone.
    const QString file = put(u"board.olvarent"_s, projectBytes("{}"));
    const struct
    {
        QStringList arguments;
        QByteArray message;
    } cases[] = {
        {{u"info"_s}, "no file given"},
        {{u"info"_s, file, file}, "unexpected argument '" + file.toUtf8() + "'"},
        {{u"info"_s, u"--jsn"_s, file}, "unknown option '--jsn'"},
        {{u"verify"_s}, "no file given"},
        {{u"verify"_s, u"-q"_s, file}, "unknown option '-q'"},
        {{u"extract"_s, file}, "too few arguments"},
        {{u"extract"_s, file, u"a"_s, u"b"_s}, "unexpected argument 'b'"},
        {{u"pack"_s}, "no file given"},
        {{u"pack"_s, path(u"out.olvarent"_s)}, "too few arguments"},
        {{u"pack"_s, u"--json"_s, path(u"out.olvarent"_s), file}, "unknown option '--json'"},
    };
    for (const auto& c : cases) {
        const ToolRun wrong = run(c.arguments);
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(wrong.status, TOOL_USAGE);
        EXPECT_EQ(wrong.out, QByteArray());
        // The whole text is compared. The first argument is the command, so for info alone the
        // second line reads "Try 'olvarent-tool info --help' for more information."
        EXPECT_EQ(wrong.err, "olvarent-tool: " + c.message + "\nTry 'olvarent-tool " +
                                 c.arguments.first().toUtf8() + " --help' for more information.\n");
    }
    // Two pack cases name out.olvarent as their output; finding the board alone shows that the
    // arguments are checked before an output is made.
    EXPECT_EQ(namesUnder(m_dir.path()), QStringList{u"board.olvarent"_s});
}

TEST_F(ToolUsage, OperandsAfterADoubleDashMayBeginWithADash)
{
    const QString file = put(u"-board.olvarent"_s, projectBytes(R"({"title":"Dash"})"));
    // The working directory belongs to the whole process, so the guard below puts it back on every
    // way out of the test, or later tests would run in this one's directory.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    // The operand has to be a relative name, as an absolute path would not begin with a dash. The
    // local variable hides the fixture's run, hence the qualified call.
    const ToolRun run = ToolTest::run({u"info"_s, u"--json"_s, u"--"_s, u"-board.olvarent"_s});
    EXPECT_EQ(run.status, TOOL_OK) << run.err;
    EXPECT_TRUE(run.out.startsWith(R"({"file":"-board.olvarent","title":"Dash")")) << run.out;
}

TEST_F(ToolUsage, TheExecutablesStandardErrorCarriesOnlyItsOwnLines)
{
    // Without XDG_RUNTIME_DIR, Qt's offscreen platform has a note for standard error.
    const QString file = put(u"board.olvarent"_s, projectBytes("{}"));
    // The variables are taken from a copy handed to the child; the environment of the test process
    // stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"XDG_RUNTIME_DIR"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(OLVARENT_TOOL_EXE), {u"verify"_s, file, path(u"missing"_s)});
    ASSERT_TRUE(tool.waitForFinished(60000));
    // The arguments are well formed, so a missing file gives TOOL_FAILED and not TOOL_USAGE, while
    // the sound file before it still gets its line.
    EXPECT_EQ(tool.exitCode(), TOOL_FAILED);
    EXPECT_EQ(tool.readAllStandardOutput(), (file + u": ok\n"_s).toUtf8());
    EXPECT_EQ(tool.readAllStandardError(), ("olvarent-tool: " + path(u"missing"_s) +
                                            u": No such file or directory (os error 2)\n"_s)
                                               .toUtf8());
}

} // namespace
