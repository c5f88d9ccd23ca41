#include "host/command_line.h"
#include "host/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct SplitCase
{
    const char16_t* commandLine;
    QStringList expected;
};

TEST(SplitWindowsCommandLine, FollowsTheRuntimeRulesForQuotesAndBackslashes)
{
    const SplitCase cases[] = {
        {u"", {u""_s}},
        {u"prog", {u"prog"_s}},
        {u"prog a b", {u"prog"_s, u"a"_s, u"b"_s}},
        {u"prog \t a\t\tb \t", {u"prog"_s, u"a"_s, u"b"_s}},
        {uR"("C:\Program Files\Olvarent\olvarent.exe" "C:\a b.olvarent")",
         {uR"(C:\Program Files\Olvarent\olvarent.exe)"_s, uR"(C:\a b.olvarent)"_s}},
        // The program name takes no escapes and ends at its closing quote.
        {uR"("C:\dir\" x)", {uR"(C:\dir\)"_s, u"x"_s}},
        {uR"("C:\x y\prog.exe"next)", {uR"(C:\x y\prog.exe)"_s, u"next"_s}},
        {uR"(C:\a"b c)", {uR"(C:\a"b)"_s, u"c"_s}},
        {uR"("unterminated name)", {u"unterminated name"_s}},
        // Backslashes are literal unless they come before a double quote.
        {uR"(prog C:\dir\\file a\)", {u"prog"_s, uR"(C:\dir\\file)"_s, uR"(a\)"_s}},
        {uR"(prog a\"b)", {u"prog"_s, uR"(a"b)"_s}},
        {uR"(prog a\\"b c")", {u"prog"_s, uR"(a\b c)"_s}},
        {uR"(prog a\\\"b)", {u"prog"_s, uR"(a\"b)"_s}},
        {uR"(prog a\\\\"b")", {u"prog"_s, uR"(a\\b)"_s}},
        {uR"(prog "C:\dir\\" next)", {u"prog"_s, uR"(C:\dir\)"_s, u"next"_s}},
        // Quoting joins blanks into one argument and may start or stop anywhere inside it.
        {uR"(prog "a b"c d)", {u"prog"_s, u"a bc"_s, u"d"_s}},
        {uR"(prog x"y z"w)", {u"prog"_s, u"xy zw"_s}},
        {u"prog \"a\tb\"", {u"prog"_s, u"a\tb"_s}},
        {uR"(prog "open end)", {u"prog"_s, u"open end"_s}},
        // Two double quotes inside quotes give one and quoting goes on; outside they are empty.
        {uR"(prog "a""b c")", {u"prog"_s, uR"(a"b c)"_s}},
        {uR"(prog "a"" b")", {u"prog"_s, uR"(a" b)"_s}},
        {uR"(prog a""b)", {u"prog"_s, u"ab"_s}},
        {uR"(prog """")", {u"prog"_s, uR"(")"_s}},
        // An empty quoted argument is an argument.
        {uR"(prog "")", {u"prog"_s, u""_s}},
        {uR"(prog "" x "")", {u"prog"_s, u""_s, u"x"_s, u""_s}},
    };
    for (const SplitCase& c : cases) {
        const QString commandLine = QString::fromUtf16(c.commandLine);
        EXPECT_EQ(splitWindowsCommandLine(commandLine), c.expected) << commandLine.toStdString();
    }
}

struct StartupCase
{
    QStringList arguments;
    std::optional<QString> expected;
};

TEST(StartupPath, TakesTheFirstArgumentAfterTheProgramThatIsNoOption)
{
    const StartupCase cases[] = {
        {{u"prog"_s}, std::nullopt},
        {{}, std::nullopt},
        {{u"prog"_s, u"-x"_s, uR"(C:\a b.olvarent)"_s}, uR"(C:\a b.olvarent)"_s},
        {{u"prog"_s, u"--"_s, u"-y"_s}, std::nullopt},
        {{u"prog"_s, u""_s, u"x"_s}, u""_s},
        {{u"prog"_s, u"a"_s, u"b"_s}, u"a"_s},
        {{u"prog"_s, u"--"_s, u"-"_s, u"board.olvarent"_s}, u"board.olvarent"_s},
        {{u"-prog"_s, u" -not-an-option"_s}, u" -not-an-option"_s},
    };
    for (const StartupCase& c : cases)
        EXPECT_EQ(startupPath(c.arguments), c.expected) << c.arguments.join(u'|').toStdString();
}

} // namespace
