/*
 * Builds small project files and checks what the `info` command prints about them, as JSON and as
 * text. A test makes the bytes with projectBytes() or projectOf(), put() stores them and gives the
 * path, and run() gives back the command's status, output and errors. The last two tests skip the
 * command and open an IndexedProject directly, to pin when it reads image bytes and how it fails
 * once they are gone.
 */
#include "model/app_error.h"
#include "tool/indexed_project.h"
#include "tool/tool_test_support.h"

using namespace Qt::StringLiterals;

namespace {

// Two images shown by three items (one twice), a third that no item shows and has no MIME type,
// an item whose image is missing (the reader drops it), numbers that need the file's own forms.
const QByteArray BOARD_JSON =
    R"({"title":"Mood \"board\"","view":{"x":12.5,"y":-3,"zoom":0.5},)"
    R"("items":[{"id":"i1","assetId":"a","x":0,"y":0,"w":20,"h":10},)"
    R"({"id":"i2","assetId":"b","x":30,"y":0,"w":5,"h":5},)"
    R"({"id":"i3","assetId":"a","x":0,"y":20,"w":20,"h":10},)"
    R"({"id":"i4","assetId":"gone","x":0,"y":0,"w":1,"h":1}],)"
    R"("assets":[{"id":"a","mime":"image/png","width":640,"height":320,"offset":0,"length":4},)"
    R"({"id":"b","mime":"image/jpeg","width":0.5,"height":1e+21,"offset":4,"length":3},)"
    R"({"id":"c","width":1,"height":1,"offset":7,"length":2}]})";

class InfoCommand : public ToolTest
{
protected:
    QString board() const
    {
        // The three assets lie end to end in these nine bytes, PNG1 at 0, JPG at 4 and SV at 7, so
        // the offsets and lengths in BOARD_JSON must change along with this string.
        return put(u"board.olvarent"_s, projectBytes(BOARD_JSON, "PNG1JPGSV"));
    }
};

TEST_F(InfoCommand, JsonIsOneObjectWithEveryFact)
{
    const QString file = board();
    const ToolRun run = ToolTest::run({u"info"_s, file, u"--json"_s});
    EXPECT_EQ(run.status, TOOL_OK);
    EXPECT_EQ(run.err, QByteArray());
    // The header length is the 503 bytes of BOARD_JSON and 16 more, and the 9 image bytes bring
    // the file to 528, so an edit that changes the JSON's length moves both. The path goes in
    // unescaped, so it must hold no quote or backslash.
    EXPECT_EQ(run.out,
              R"({"file":")" + file.toUtf8() +
                  R"(","title":"Mood \"board\"","formatVersion":1,"headerLength":519,)"
                  R"("fileSize":528,"view":{"x":12.5,"y":-3,"zoom":0.5},"items":3,"assets":[)"
                  R"({"id":"a","mime":"image/png","width":640,"height":320,"bytes":4,"items":2,)"
                  R"("unused":false},)"
                  R"({"id":"b","mime":"image/jpeg","width":0.5,"height":1e+21,"bytes":3,"items":1,)"
                  R"("unused":false},)"
                  R"({"id":"c","mime":"","width":1,"height":1,"bytes":2,"items":0,"unused":true}]})"
                  "\n");
}

TEST_F(InfoCommand, TextListsTheFactsAndEachImageInColumns)
{
    const QString file = board();
    const ToolRun run = ToolTest::run({u"info"_s, file});
    EXPECT_EQ(run.status, TOOL_OK);
    EXPECT_EQ(run.out, "File:           " + file.toUtf8() +
                           "\n"
                           "Title:          Mood \"board\"\n"
                           "Format version: 1\n"
                           "Header length:  519 bytes\n"
                           "File size:      528 bytes\n"
                           "View:           x 12.5, y -3, zoom 0.5\n"
                           "Items:          3\n"
                           "Assets:         3\n"
                           "  ID  TYPE        SIZE         BYTES  ITEMS\n"
                           "  a   image/png   640 x 320        4  2\n"
                           "  b   image/jpeg  0.5 x 1e+21      3  1\n"
                           "  c               1 x 1            2  0 (unused)\n");
}

// Items that show their image otherwise than plainly are listed as the file stores them, and
// counted by the ways they differ; a plain board's output has neither (the cases above).
TEST_F(InfoCommand, ShowsHowItemsShowTheirImages)
{
    const QByteArray json =
        R"({"title":"T","items":[{"id":"i1","assetId":"a","x":0,"y":0,"w":20,"h":10},)"
        R"({"id":"i2","assetId":"a","x":1,"y":2,"w":3,"h":4,"rotation":90,"flipX":true,)"
        R"("grey":true},)"
        R"({"id":"i3","assetId":"a","x":0,"y":0,"w":1,"h":1,"cropX":0.25,"cropW":0.5,)"
        R"("opacity":0.5,"flipY":false}],)"
        R"("assets":[{"id":"a","mime":"image/png","width":4,"height":4,"offset":0,"length":4}]})";
    const QString file = put(u"changed.olvarent"_s, projectBytes(json, "PNG1"));
    const ToolRun asJson = ToolTest::run({u"info"_s, file, u"--json"_s});
    EXPECT_EQ(asJson.status, TOOL_OK);
    // The plain i1 is left out, and i3 loses the flipY it stores as false, since that is how a
    // plain item shows its image anyway.
    EXPECT_TRUE(asJson.out.contains(
        R"("items":3,"changedItems":[)"
        R"({"id":"i2","assetId":"a","x":1,"y":2,"w":3,"h":4,"rotation":90,"flipX":true,)"
        R"("grey":true},)"
        R"({"id":"i3","assetId":"a","x":0,"y":0,"w":1,"h":1,"cropX":0.25,"cropW":0.5,)"
        R"("opacity":0.5}],"assets":[)"))
        << asJson.out.toStdString();
    const ToolRun asText = ToolTest::run({u"info"_s, file});
    // An item counts under every way it differs: i2 is turned, mirrored and grey, i3 cropped and
    // faded, so the five counts add up to more than two.
    EXPECT_TRUE(asText.out.contains("Items:          3\n"
                                    "Changed items:  2 (1 turned, 1 mirrored, 1 cropped, 1 faded, "
                                    "1 grey)\n"))
        << asText.out.toStdString();
}

TEST_F(InfoCommand, TextCannotBeSteeredByWhatTheFileHolds)
{
    // The raw string keeps these escapes as written for the JSON parser, which turns them into
    // real control characters: escape and newline in the title, carriage return and U+009B in the
    // ID.
    const QByteArray json =
        R"({"title":"a\u001b[2Jb\nc","items":[],"assets":[)"
        R"({"id":"x\r\u009by","mime":"image/png","width":1,"height":1,"offset":0,"length":0}]})";
    const ToolRun run = ToolTest::run({u"info"_s, put(u"steer.olvarent"_s, projectBytes(json))});
    EXPECT_EQ(run.status, TOOL_OK);
    EXPECT_TRUE(run.out.contains("Title:          a\\u001b[2Jb\\u000ac\n")) << run.out;
    EXPECT_TRUE(run.out.contains("  x\\u000d\\u009by  image/png")) << run.out;
    EXPECT_TRUE(run.out.contains("View:           not stored\n")) << run.out;
    // The cast keeps UTF-8 bytes above 0x7f from comparing as negative where char is signed.
    // U+009B would pass here, as its bytes are C2 9B, so the check of the ID covers that one.
    for (const char c : run.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST_F(InfoCommand, ReadsTheHeaderAloneAndEachImageOnlyWhenAsked)
{
    const QByteArray large(4 << 20, 'x');
    const QString file =
        put(u"large.olvarent"_s, projectOf(u"Large"_s, {Item{u"i"_s, u"a"_s, 0, 0, 10, 10}},
                                           {storedAsset(u"a"_s, large, u"image/png"_s, 10, 10),
                                            storedAsset(u"b"_s, "tail", u"image/png"_s, 1, 1)}));
    IndexedProject project(file);
    EXPECT_EQ(project.bytesRead(), project.index().headerSize);
    EXPECT_LT(project.bytesRead(), 1000);
    // The second image is asked for first: the count may grow by its 4 bytes alone, so reading
    // through the 4 MiB image as well would show.
    EXPECT_EQ(project.imageBytes(1), QByteArray("tail"));
    EXPECT_EQ(project.bytesRead(), project.index().headerSize + 4);
    EXPECT_EQ(project.imageBytes(0), large);
}

TEST_F(InfoCommand, AnImageCutShortAfterTheHeaderWasReadIsDamage)
{
    const QString file = put(u"cut.olvarent"_s,
                             projectOf(u"Cut"_s, {}, {storedAsset(u"a"_s, "12345", u""_s, 1, 1)}));
    IndexedProject project(file);
    // The file shrinks only after the constructor has read a header that promises 5 image bytes; 3
    // of them are left when the image is asked for.
    QFile::resize(file, QFileInfo(file).size() - 2);
    try {
        project.imageBytes(0);
        ADD_FAILURE() << "read past the end";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), file + u": The project file is damaged."_s);
    }
}

} // namespace
