// The executable's standard error on images that the decoders complain about: the tool's own lines
// and nothing that a library prints by itself.
#include "tool/tool_test_support.h"

#include <QProcess>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// The checksum that ends each PNG chunk, worked out bit by bit without a table: it starts from all
// ones and is inverted at the end.
quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // Without the cast a byte above 127 would be sign-extended where char is signed, and would
        // change the upper 24 bits too.
        crc ^= quint8(byte);
        // Subtracting the low bit from 0 gives all ones or nothing, so the polynomial is mixed in
        // only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds a whole PNG chunk: length, type, data, CRC. The length counts the data alone, while the
// CRC covers type and data, hence the four bytes skipped before it is taken. An empty IEND comes
// to 12 bytes with length 0.
QByteArray chunk(QByteArrayView type, const QByteArray& data)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), bytes.data());
    bytes += type.toByteArray() + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(bytes.mid(4)), crc.data());
    return bytes + crc;
}

// The offset of the first IDAT chunk's length in a PNG.
qsizetype firstImageData(const QByteArray& png)
{
    // The length stands in the four bytes before the type's name. The PNG must hold an IDAT chunk.
    return png.indexOf("IDAT") - 4;
}

// A sound PNG whose first image data chunk has a wrong CRC.
QByteArray wrongCrc(const QByteArray& png)
{
    QByteArray bytes = png;
    const qsizetype at = firstImageData(png);
    // Past 4 bytes of length, 4 of type and the data itself.
    const qsizetype crcAt = at + 8 + qFromBigEndian<quint32>(png.constData() + at);
    // Mixing in a value other than 0 changes the byte whatever it was.
    bytes[crcAt] = char(bytes[crcAt] ^ 0x5a);
    return bytes;
}

// A sound PNG whose image data stops halfway, in a chunk of its own with a right CRC.
QByteArray shortImageData(const QByteArray& png)
{
    const qsizetype at = firstImageData(png);
    const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
    // Everything from the first IDAT on is replaced, so later data chunks go too. The new chunk
    // has its own length and CRC, which leaves the missing data as the only damage.
    return png.left(at) + chunk("IDAT", png.mid(at + 8, length / 2)) + chunk("IEND", {});
}

struct ExecutableRun
{
    int status = -1;
    QByteArray err;
};

// Runs the tool as a process of its own, so that what a library writes straight to standard error
// is caught with the tool's lines. If it does not start or end within a minute, the status stays
// -1.
ExecutableRun runExecutable(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(OLVARENT_TOOL_EXE), arguments);
    if (!tool.waitForFinished(60000))
        return {};
    return {tool.exitCode(), tool.readAllStandardError()};
}

class ErrorOutput : public ToolTest
{};

TEST_F(ErrorOutput, DamagedImagesLeaveOnlyTheToolsOwnLinesOnStandardError)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    }
    const QByteArray png = encodedImage(picture, "PNG");
    const QByteArray crc = wrongCrc(png);
    const QByteArray cut = shortImageData(png);
    const QString board =
        put(u"board.olvarent"_s, projectOf(u"Board"_s,
                                           {Item{u"a"_s, u"crc"_s, 0, 0, 300, 200},
                                            Item{u"b"_s, u"cut"_s, 320, 0, 300, 200}},
                                           {storedAsset(u"crc"_s, crc, u"image/png"_s, 300, 200),
                                            storedAsset(u"cut"_s, cut, u"image/png"_s, 300, 200)}));
    const QString crcFile = put(u"crc.png"_s, crc);
    const QString cutFile = put(u"cut.png"_s, cut);

    // verify and pack must name what is damaged, while thumbnail and render must succeed without a
    // word on the same images.
    const struct
    {
        QStringList arguments;
        int status;
        // The lines expected, each a prefix of the line at its place.
        QList<QByteArray> lines;
    } cases[] = {
        {{u"verify"_s, board}, TOOL_FAILED, {"olvarent-tool: " + board.toUtf8() + ": image crc: "}},
        {{u"thumbnail"_s, u"-s"_s, u"128"_s, board, path(u"thumbnail.png"_s)}, TOOL_OK, {}},
        {{u"render"_s, board, path(u"render.png"_s), u"--width"_s, u"300"_s}, TOOL_OK, {}},
        {{u"pack"_s, path(u"packed.olvarent"_s), crcFile, cutFile},
         TOOL_FAILED,
         {"olvarent-tool: " + crcFile.toUtf8() + ": ", "olvarent-tool: " + cutFile.toUtf8() + ": ",
          "olvarent-tool: 2 files could not be read as an image",
          "olvarent-tool: " + path(u"packed.olvarent"_s).toUtf8() + ": no image to pack"}},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.first().toStdString();
        const ExecutableRun run = runExecutable(c.arguments);
        EXPECT_EQ(run.status, c.status) << name << ": " << run.err;
        // The last newline is cut off so that split() gives no empty line at the end. Empty output
        // is handled apart, because splitting it would still give one empty line.
        const QList<QByteArray> lines =
            run.err.isEmpty() ? QList<QByteArray>() : run.err.chopped(1).split('\n');
        // Stops the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), c.lines.size()) << name << ": " << run.err;
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << name << ": " << lines[i];
        EXPECT_TRUE(run.err.isEmpty() || run.err.endsWith('\n')) << name;
    }
}

} // namespace
