#include "host/file_commands.h"
#include "host/test_support.h"
#include "workspace/path_header.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct PercentCase
{
    QByteArray value;
    QByteArray expected;
};

TEST(PercentDecode, DecodesEscapesAndKeepsEverythingElse)
{
    const PercentCase cases[] = {
        {"", ""},
        {"plain/path.olvarent", "plain/path.olvarent"},
        {"%C3%A9", "\xC3\xA9"},
        {"%c3%a9", "\xC3\xA9"},
        {"%2f%2F%2a", "//*"},
        {"%FF", "\xFF"},
        {"C%3A%5Cdata%5Cboard.olvarent", "C:\\data\\board.olvarent"},
        {QByteArray("a%00b"), QByteArray("a\0b", 3)},
        // A "%" that starts no escape stays, and scanning goes on with the byte after it.
        {"%", "%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"%4g", "%4g"},
        {"%g4", "%g4"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"%%41", "%A"},
        {"%%%41%", "%%A%"},
        {"%2%41", "%2A"},
        // "+X" after a "%" is the single digit X; a lone "+" or any other sign is no escape.
        {"%+F", "\x0F"},
        {"%+f", "\x0F"},
        {"%+0x", QByteArray("\0x", 2)},
        {"%+", "%+"},
        {"%+g", "%+g"},
        {"%++1", "%++1"},
        {"%-1", "%-1"},
        {"+", "+"},
        {"a+b%20c", "a+b c"},
    };
    for (const PercentCase& c : cases)
        EXPECT_EQ(percentDecode(c.value), c.expected) << c.value.toStdString();
}

struct Utf8Case
{
    QByteArray bytes;
    QString expected;
};

TEST(DecodeUtf8Lossy, ReplacesEachMaximalIllFormedSubpartWithOneReplacementCharacter)
{
    const Utf8Case cases[] = {
        {"", u""_s},
        {"board.olvarent", u"board.olvarent"_s},
        {"\xC3\xA9", u"\u00E9"_s},
        {"\xE2\x82\xAC", u"\u20AC"_s},
        {"\xEF\xBF\xBF", u"\uFFFF"_s},
        {"\xF0\x9F\x98\x80", u"\U0001F600"_s},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"_s},
        // Bytes that can never start a sequence.
        {"\x80", u"\uFFFD"_s},
        {"\xBF"
         "a",
         u"\uFFFDa"_s},
        {"\xFF\xFE", u"\uFFFD\uFFFD"_s},
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"_s},
        // Overlong forms, surrogates and values above U+10FFFF: the lead byte alone is the subpart.
        {"\xC0\xAF", u"\uFFFD\uFFFD"_s},
        {"\xC1\xBF", u"\uFFFD\uFFFD"_s},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"_s},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"_s},
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"_s},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"_s},
        // A sequence cut short is one subpart, and decoding resumes at the byte that broke it.
        {"\xC2", u"\uFFFD"_s},
        {"\xC2"
         "A",
         u"\uFFFDA"_s},
        {"\xE2\x82", u"\uFFFD"_s},
        {"\xE2\x82"
         "A",
         u"\uFFFDA"_s},
        {"\xF0\x9F\x98", u"\uFFFD"_s},
        {"\xF0\x9F\x98"
         "A",
         u"\uFFFDA"_s},
        {"\xF0\x9F\xC3\xA9", u"\uFFFD\u00E9"_s},
        {"\xED\x9F\xBF", u"\uD7FF"_s},
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"_s},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.expected) << c.bytes.toHex(' ').toStdString();
}

TEST(FileNameText, GivesBackTheExactBytesOfAnyNameThroughEveryUtf8RoundTrip)
{
    const QByteArray names[] = {
        "",
        "board.olvarent",
        "caf\xC3\xA9 \xF0\x9F\x98\x80.olvarent",
        "board\xFF.olvarent",
        "\x80\xBF\xFE\xFF",
        // Latin-1 and cut, overlong and surrogate sequences.
        "caf\xE9",
        "\xE2\x82"
        "A",
        "\xC0\xAF",
        "\xED\xA0\x80",
        // The UTF-8 of the characters that stand for single bytes, which must not collapse into
        // the bytes they stand for.
        "\xF4\x8F\xBA\x80\xF4\x8F\xBB\xBF",
        "\xF4\x8F\xBB\xBF\xFF",
    };
    for (const QByteArray& name : names) {
        const QString text = fileNameText(name);
        EXPECT_EQ(fileNameBytes(text), name) << name.toHex(' ').toStdString();
        // The path passes through JSON and headers as UTF-8 between the UI and the host.
        EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text) << name.toHex(' ').toStdString();
        EXPECT_EQ(fileNameBytes(decodeUtf8Lossy(text.toUtf8())), name)
            << name.toHex(' ').toStdString();
    }
}

TEST(FileNameText, IsPlainUtf8ForWellFormedNames)
{
    for (const QString& name : {u"board.olvarent"_s, u"caf\u00E9/\U0001F600 \uFFFD.olvarent"_s}) {
        EXPECT_EQ(fileNameText(name.toUtf8()), name);
        EXPECT_EQ(fileNameBytes(name), name.toUtf8());
    }
    // A stray byte keeps its value and nothing else is touched.
    EXPECT_EQ(fileNameText("a\xFF"
                           "b"),
              u"a\U0010FEFFb"_s);
}

} // namespace
