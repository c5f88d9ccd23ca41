#include "workspace/path_header.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Whatever the path, the header is one printable line that the host's side turns back into the
// path's exact UTF-8 bytes.
TEST(PathHeader, OddPathsSurviveTheRoundTrip)
{
    const QString paths[] = {
        u"/home/me/board.olvarent"_s,
        u"C:\\Users\\Zoë\\Pläne 2024\\Küche.olvarent"_s,
        u"/tmp/a b  c/ trailing space "_s,
        u"/100%/%41%%/%+F/%zz.olvarent"_s,
        u"/line\nbreak/carriage\rreturn/tab\there.olvarent"_s,
        u"/plus+and+signs/&=?#;@$,[]{}|^`\"<>.olvarent"_s,
        u"/日本語/Ελληνικά/עברית/😀.olvarent"_s,
        // A stray byte of a name that is not UTF-8, as the host turns it into text.
        QString::fromUcs4(U"/raw\U0010FEFF\U0010FE80.olvarent"),
        u"-_.!~*'()"_s,
        QString(),
    };
    for (const QString& path : paths) {
        const QByteArray header = percentEncodePath(path);
        const std::optional<QByteArray> decoded = decodePathHeader(header);
        ASSERT_TRUE(decoded.has_value()) << header.toStdString();
        EXPECT_EQ(*decoded, path.toUtf8()) << header.toStdString();
        EXPECT_EQ(QString::fromUtf8(*decoded), path) << header.toStdString();
        for (const char c : header)
            EXPECT_TRUE(c > 32 && c < 127) << header.toStdString();
    }
}

TEST(PathHeader, ValuesThatWereNeverEncodedAreRefused)
{
    for (const QByteArray& value :
         {QByteArray("/a\nb"), QByteArray("/caf\xC3\xA9"), QByteArray("/a\x7F"),
          QByteArray("/a\x1F"), QByteArray("/a\0b", 4)})
        EXPECT_EQ(decodePathHeader(value), std::nullopt) << value.toStdString();
    EXPECT_EQ(decodePathHeader("/tab\there%20x"), QByteArray("/tab\there x"));
}

} // namespace
