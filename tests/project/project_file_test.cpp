/*
 * Checks the project file format from both sides: documents are encoded and compared with exact
 * bytes, and files put together by hand are read back or refused. fileOf lays out the hand-made
 * files, so a test can state a version or header length that does not fit the rest. Reading is
 * tried at three depths: readProject gives plain content, decodeProject builds a Doc from the same
 * bytes, and readProjectIndex works from the header with just the file's total size. Refusals
 * arrive as AppError, which failureOf turns into its message for comparison.
 */
#include "model/app_error.h"
#include "model/doc.h"
#include "project/file_bytes.h"
#include "project/project_file.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Lays out a file as 8 bytes of magic, the version and the header length as 4 bytes each, then the
// JSON and the image data. The JSON therefore starts at byte 16, and "{}" alone makes a file of 18
// bytes. `length` overrides the true JSON size, for headers that claim more than is there.
QByteArray fileOf(const QByteArray& json, const QByteArray& data = {}, quint32 version = 1,
                  std::optional<quint32> length = std::nullopt)
{
    return "OLVARENT" + le32(version) + le32(length.value_or(quint32(json.size()))) + json + data;
}

// An AppError gives its message; any other exception escapes and fails the test by itself.
QString failureOf(const QByteArray& file, const QString& name = QStringLiteral("n"))
{
    try {
        readProject(file, name);
    } catch (const AppError& e) {
        return e.message();
    }
    // Matches none of the expected messages, so a file that is wrongly accepted shows up as a
    // mismatch.
    return QStringLiteral("<read>");
}

TEST(ProjectFile, WritesTheGoldenFile)
{
    // The title holds a quote, a backslash, a non-ASCII letter, a newline and a control character:
    // the expected JSON escapes all of them but the é, which stays as plain UTF-8.
    Doc doc(QStringLiteral("Tafel \"1\" \\ é\n\x01"));
    // 0.1 + 0.2 is not the double nearest to 0.3, so the writer has to give 17 digits,
    // 0.30000000000000004, for the value to read back unchanged.
    doc.setView({0.1 + 0.2, -3, 0.75});
    doc.addAsset(makeAsset({QByteArray("PNGDATA"), "image/png"}, 640, 480, QStringLiteral("A")));
    // B has no type, and the expected header gives it as image/png.
    doc.addAsset(makeAsset({QByteArray("XY"), QString()}, 2, 1, QStringLiteral("B")));
    doc.addAsset(makeAsset({QByteArray("unused"), "image/gif"}, 1, 1, QStringLiteral("C")));
    // Items decide which assets are written and in what order. i1 uses B first, so B's 2 bytes lie
    // at offset 0; i2 then brings A at offset 2 with 7 bytes; i3 uses B again and adds nothing. C
    // is used by no item and is left out, while i4 is written although its asset does not exist.
    // The -0.0 comes out as 0.
    doc.setItems({Item{"i1", "B", 1e21, -0.0, 2, 1}, Item{"i2", "A", 10, 20.5, 320, 240},
                  Item{"i3", "B", -5, 1e-7, 4, 2}, Item{"i4", "gone", 0, 0, 1, 1}});

    const QByteArray json =
        R"({"title":"Tafel \"1\" \\ é\n\u0001","view":{"x":0.30000000000000004,"y":-3,"zoom":0.75},)"
        R"("items":[{"id":"i1","assetId":"B","x":1e+21,"y":0,"w":2,"h":1},)"
        R"({"id":"i2","assetId":"A","x":10,"y":20.5,"w":320,"h":240},)"
        R"({"id":"i3","assetId":"B","x":-5,"y":1e-7,"w":4,"h":2},)"
        R"({"id":"i4","assetId":"gone","x":0,"y":0,"w":1,"h":1}],)"
        R"("assets":[{"id":"B","mime":"image/png","width":2,"height":1,"offset":0,"length":2},)"
        R"({"id":"A","mime":"image/png","width":640,"height":480,"offset":2,"length":7}]})";
    // Compares whole files, so member order, number format and spacing are all fixed by this test;
    // a change to any of them changes the bytes on disk.
    EXPECT_EQ(encodeProject(doc), fileOf(json, "XYPNGDATA"));
    doc.dispose();
}

TEST(ProjectFile, RoundTripKeepsItemsViewAndUsedAssets)
{
    Doc doc(QStringLiteral("Stored"));
    doc.setView({-12.25, 7, 100});
    const Asset shared = makeAsset({QByteArray(1000, 'a'), "image/jpeg"}, 30, 20);
    const Asset plain = makeAsset({QByteArray("raw"), QString()}, 3, 4);
    const Asset unused = makeAsset({QByteArray("zzz"), "image/png"}, 1, 1);
    // Added without an item that uses it, so that the encoder has something to leave out.
    doc.addAsset(unused);
    doc.place({shared, plain}, {1.5, 2.5}, {800, 600});
    doc.selectAll();
    // Copies of the placed items refer to the same assets, so the shared image is now used by two
    // items.
    doc.duplicateSelected();

    const QByteArray file = encodeProject(doc);
    // count() includes overlapping matches, so two copies of the image would be found even if they
    // lay side by side.
    EXPECT_EQ(file.count(QByteArray(1000, 'a')), 1) << "a shared image is stored once";
    const auto read = decodeProject(file, QString());
    EXPECT_EQ(read->title(), "Stored");
    EXPECT_EQ(read->items(), doc.items());
    EXPECT_EQ(read->view(), doc.view());
    // From here to the id, state that belongs to an open document and not to the file: a freshly
    // read one has no unsaved changes, path, selection or undo steps, and gets an id of its own,
    // although the source document had a selection and edits.
    EXPECT_FALSE(read->dirty());
    EXPECT_TRUE(read->filePath().isEmpty());
    EXPECT_TRUE(read->selection().isEmpty());
    EXPECT_EQ(read->undoCount(), 0);
    EXPECT_NE(read->id(), doc.id());
    ASSERT_EQ(read->assets().size(), 2);
    EXPECT_FALSE(read->assets().contains(unused.id()));
    const Asset& back = read->assets().value(plain.id());
    EXPECT_EQ(back.blob().bytes, "raw");
    EXPECT_EQ(back.blob().type, "image/png");
    EXPECT_EQ(back.width(), 3);
    EXPECT_EQ(back.height(), 4);
    EXPECT_EQ(read->assets().value(shared.id()).blob().type, "image/jpeg");
    read->dispose();
    doc.dispose();
}

TEST(ProjectFile, ImageBytesShareTheFileBufferYetOutliveIt)
{
    QByteArray file = fileOf(R"({"items":[{"id":"i","assetId":"a","x":0,"y":0,"w":1,"h":1}],)"
                             R"("assets":[{"id":"a","width":1,"height":1,"offset":1,"length":3}]})",
                             "-abc-");
    // The data area is the last 5 bytes, "-abc-". The image has offset 1 and length 3, so its
    // bytes must start at dataArea + 1, and the dashes would show up in them if the range were off
    // by one.
    const char* dataArea = file.constData() + file.size() - 5;
    const ProjectContent content = readProject(file, "n");
    ASSERT_EQ(content.images.size(), 1);
    EXPECT_EQ(content.images[0].blob.bytes.constData(), dataArea + 1) << "bytes were copied";
    // The record has no mime member; that reads as an empty type and is not filled in at this
    // point.
    EXPECT_TRUE(content.images[0].blob.type.isEmpty());

    file.data()[file.size() - 4] = 'X'; // writing detaches the buffer from the image
    file.clear();
    EXPECT_EQ(content.images[0].blob.bytes, "abc");
}

TEST(ProjectFile, ReadsWhatTheFormatAllows)
{
    // Used with oneAsset in one case and alone in another: the same item is kept when its asset
    // has a record and dropped when it has none.
    const QByteArray oneItem = R"("items":[{"id":"i","assetId":"a","x":1,"y":2,"w":3,"h":4}])";
    const QByteArray oneAsset =
        R"("assets":[{"id":"a","mime":"image/png","width":9,"height":8,"offset":0,"length":2}])";
    // `argument` is the name handed to decodeProject, and the other members are what the document
    // must hold afterwards. A title comes from the argument, then from the stored title, then from
    // the word "Project". A `view` of {} stands for the default view: where zoom is 0, negative or
    // absent, the stored x and y of 5 are dropped along with it.
    struct Case
    {
        const char* name;
        QByteArray file;
        QString argument;
        QString title;
        View view;
        qsizetype items;
    };
    const Case cases[] = {
        {"empty header", fileOf("{}"), "", "Project", {}, 0},
        {"name wins", fileOf(R"({"title":"Stored"})"), "Stem", "Stem", {}, 0},
        {"empty stem takes stored title", fileOf(R"({"title":"Stored"})"), "", "Stored", {}, 0},
        {"version 0", fileOf("{}", {}, 0), "n", "n", {}, 0},
        {"header up to the end", fileOf(R"({"assets":[]})"), "n", "n", {}, 0},
        {"zoom 0 keeps default", fileOf(R"({"view":{"x":5,"y":5,"zoom":0}})"), "n", "n", {}, 0},
        {"negative zoom", fileOf(R"({"view":{"zoom":-1,"x":5,"y":5}})"), "n", "n", {}, 0},
        {"no zoom", fileOf(R"({"view":{"x":5,"y":5}})"), "n", "n", {}, 0},
        {"zoom out of limits",
         fileOf(R"({"view":{"zoom":100,"x":5,"y":6}})"),
         "n",
         "n",
         {5, 6, 100},
         0},
        {"null members",
         fileOf(R"({"title":null,"view":null,"items":null,"assets":null})"),
         "",
         "Project",
         {},
         0},
        {"data ends at end of file",
         fileOf("{" + oneItem + "," + oneAsset + "}", "xy"),
         "n",
         "n",
         {},
         1},
        {"item without asset dropped", fileOf("{" + oneItem + "}"), "n", "n", {}, 0},
        {"unknown members ignored",
         fileOf(R"({"extra":[1,{}],"view":{"zoom":2,"x":0,"y":0,"r":1}})"),
         "n",
         "n",
         {0, 0, 2},
         0},
    };
    for (const Case& c : cases) {
        // Caught inside the loop, so that one refused file is reported under its case name and the
        // remaining cases still run.
        try {
            const auto doc = decodeProject(c.file, c.argument);
            EXPECT_EQ(doc->title(), c.title) << c.name;
            EXPECT_EQ(doc->view(), c.view) << c.name;
            EXPECT_EQ(doc->items().size(), c.items) << c.name;
            doc->dispose();
        } catch (const AppError& e) {
            ADD_FAILURE() << c.name << ": " << e.message().toStdString();
        }
    }
}

// A small board padded into a large file keeps only the bytes its images use: the file's buffer
// is let go, and images whose bytes overlap share one copy of them.
TEST(ProjectFile, ImagesInALargelyUnusedFileKeepOnlyTheirOwnBytes)
{
    // 4 MiB of padding against the 7 bytes that the images use: "abcdef", covered by a and b
    // together, and "Z".
    const QByteArray padding(qsizetype(4) << 20, 'p');
    const QByteArray file =
        fileOf(R"({"items":[{"id":"i","assetId":"a","x":0,"y":0,"w":1,"h":1}],)"
               R"("assets":[{"id":"a","width":1,"height":1,"offset":0,"length":4},)"
               R"({"id":"b","width":1,"height":1,"offset":2,"length":4},)"
               R"({"id":"c","width":1,"height":1,"offset":9,"length":1}]})",
               "abcdef---Z" + padding);
    const ProjectContent content = readProject(file, "n");
    ASSERT_EQ(content.images.size(), 3);
    // Looks at where the bytes start; an image still sharing the file's buffer would start inside
    // it.
    const auto inFile = [&file](const QByteArray& bytes) {
        return bytes.constData() >= file.constData() &&
               bytes.constData() < file.constData() + file.size();
    };
    for (const StoredImage& image : content.images)
        EXPECT_FALSE(inFile(image.blob.bytes)) << image.id.toStdString() << " keeps the file";
    EXPECT_EQ(content.images[0].blob.bytes, "abcd");
    EXPECT_EQ(content.images[1].blob.bytes, "cdef");
    EXPECT_EQ(content.images[2].blob.bytes, "Z");
    // a covers data bytes 0 to 3 and b covers 2 to 5, so in a shared copy of "abcdef" b begins 2
    // bytes after a. Separate copies would hold the right text and still fail here.
    EXPECT_EQ(content.images[1].blob.bytes.constData(),
              content.images[0].blob.bytes.constData() + 2)
        << "overlapping images share one copy";
}

TEST(ProjectFile, LaterAssetRecordReplacesEarlierAndUnusedAreLoaded)
{
    // Asset a is recorded twice, and the later record counts with its width of 7 and bytes 1 to 2,
    // "bc". The item j has no asset and is dropped, while k and i keep their order in the file.
    // Asset u is loaded although no item uses it, unlike on writing, where an unused asset is left
    // out.
    const auto doc =
        decodeProject(fileOf(R"({"items":[{"id":"k","assetId":"a","x":0,"y":0,"w":1,"h":1},)"
                             R"({"id":"j","assetId":"nope","x":0,"y":0,"w":1,"h":1},)"
                             R"({"id":"i","assetId":"a","x":0,"y":0,"w":1,"h":1}],)"
                             R"("assets":[{"id":"a","width":1,"height":1,"offset":0,"length":1},)"
                             R"({"id":"u","width":1,"height":1,"offset":0,"length":3},)"
                             R"({"id":"a","width":7,"height":1,"offset":1,"length":2}]})",
                             "abc"),
                      "n");
    ASSERT_EQ(doc->items().size(), 2);
    EXPECT_EQ(doc->items()[0].id, "k");
    EXPECT_EQ(doc->items()[1].id, "i");
    EXPECT_EQ(doc->assets().size(), 2);
    EXPECT_EQ(doc->assets().value("a").blob().bytes, "bc");
    EXPECT_EQ(doc->assets().value("a").width(), 7);
    EXPECT_EQ(doc->assets().value("u").blob().bytes, "abc");
    doc->dispose();
}

TEST(ProjectFile, TheHeaderAloneTellsWhereEachImageIsAndNeedsNoMore)
{
    const QByteArray json =
        R"({"title":"T","items":[{"id":"i","assetId":"B","x":1,"y":2,"w":3,"h":4}],)"
        R"("assets":[{"id":"B","mime":"image/png","width":2,"height":1,"offset":0,"length":2},)"
        R"({"id":"A","mime":"image/jpeg","width":6,"height":4,"offset":2,"length":7}]})";
    const QByteArray file = fileOf(json, "XYPNGDATA");
    const qint64 headerSize = projectHeaderSize(file, file.size());
    EXPECT_EQ(headerSize, 16 + json.size());

    // Gets the header's bytes alone, with the size of the whole file beside them. Each place's
    // start counts from the beginning of the file, not of the data area, as the mid() calls below
    // rely on. B takes data bytes 0 to 1 and A takes 2 to 8, exactly up to the end, so a file size
    // one smaller leaves A one byte outside.
    const ProjectIndex index = readProjectIndex(file.left(headerSize), file.size(), QString());
    EXPECT_EQ(index.formatVersion, 1u);
    EXPECT_EQ(index.headerSize, headerSize);
    EXPECT_EQ(index.content.title, "T");
    EXPECT_EQ(index.content.items.size(), 1);
    ASSERT_EQ(index.places.size(), 2);
    EXPECT_EQ(file.mid(index.places[0].start, index.places[0].length), "XY");
    EXPECT_EQ(file.mid(index.places[1].start, index.places[1].length), "PNGDATA");
    // The data area was not handed over, so the image carries its type and size but no bytes.
    EXPECT_TRUE(index.content.images[1].blob.bytes.isEmpty());
    EXPECT_EQ(index.content.images[1].blob.type, "image/jpeg");

    // The file's size still bounds every place, and the header must be there whole.
    EXPECT_THROW(readProjectIndex(file.left(headerSize), file.size() - 1, QString()), AppError);
    EXPECT_THROW(readProjectIndex(file.left(headerSize - 1), file.size(), QString()), AppError);
    // The first 16 bytes already state the header's length, which here ends one byte past the size
    // given.
    EXPECT_THROW(projectHeaderSize(file.left(16), headerSize - 1), AppError);
}

TEST(ProjectFile, RefusesForeignNewerAndDamagedFiles)
{
    const QString notProject = QStringLiteral("This is not an Olvarent project file.");
    const QString newer = QStringLiteral("This project was saved by a newer version of Olvarent.");
    const QString damaged = QStringLiteral("The project file is damaged.");
    // The data area is 2 bytes, so offset 1 with length 2 ends one byte past it. The given members
    // follow a width and height of 1; the cases with -40 and -1 therefore repeat a key in the same
    // object.
    const auto asset = [](const QByteArray& members) {
        return fileOf(R"({"assets":[{"id":"a","width":1,"height":1,)" + members + "}]}", "xy");
    };
    // The asset is sound and most cases refer to it, so the refusal comes from the item's own
    // members and not from a lack of its image.
    const auto item = [](const QByteArray& members) {
        return fileOf(R"({"assets":[{"id":"a","width":1,"height":1,"offset":0,"length":1}],)"
                      R"("items":[{)" +
                          members + "}]}",
                      "x");
    };
    const QByteArray fine = fileOf("{}");
    // The checks have an order that the messages reveal: magic first, then version, then length,
    // so a version 2 file with an impossible length is still reported as newer. The largest length
    // guards against 32-bit arithmetic: 16 + 4294967295 would wrap to 15, which fits inside an
    // 18-byte file.
    const struct
    {
        const char* name;
        QByteArray file;
        QString message;
    } cases[] = {
        {"empty", QByteArray(), notProject},
        {"15 bytes with magic", fine.left(15), notProject},
        {"wrong magic", "OLVARENt" + fine.mid(8), notProject},
        {"version 2 beats damage", fileOf("{}", {}, 2, 0xffffffffu), newer},
        {"length one past end", fileOf("{}", {}, 1, 3), damaged},
        {"largest length does not wrap", fileOf("{}", {}, 1, 0xffffffffu), damaged},
        {"data one byte past end", asset(R"("offset":1,"length":2)"), damaged},
        {"offset past end", asset(R"("offset":18446744073709551615,"length":0)"), damaged},
        {"negative offset", asset(R"("offset":-1,"length":1)"), damaged},
        {"fractional length", asset(R"("offset":0,"length":1.5)"), damaged},
        {"huge float length", asset(R"("offset":0,"length":1e300)"), damaged},
        {"string offset", asset(R"("offset":"0","length":1)"), damaged},
        {"missing length", asset(R"("offset":0)"), damaged},
        {"numeric asset id",
         fileOf(R"({"assets":[{"id":1,"width":1,"height":1,"offset":0,"length":0}]})"), damaged},
        {"mime not a string", asset(R"("offset":0,"length":1,"mime":5)"), damaged},
        {"numeric assetId", item(R"("id":"i","assetId":7,"x":0,"y":0,"w":1,"h":1)"), damaged},
        {"item x a string", item(R"("id":"i","assetId":"a","x":"0","y":0,"w":1,"h":1)"), damaged},
        {"item without h", item(R"("id":"i","assetId":"a","x":0,"y":0,"w":1)"), damaged},
        {"items an object", fileOf(R"({"items":{}})"), damaged},
        {"assets a string", fileOf(R"({"assets":"x"})"), damaged},
        {"title a number", fileOf(R"({"title":3})"), damaged},
        {"view without x", fileOf(R"({"view":{"zoom":2,"y":0}})"), damaged},
        // Geometry that cannot be a board: no width, a negative one, an image of negative size.
        {"item w 0", item(R"("id":"i","assetId":"a","x":0,"y":0,"w":0,"h":1)"), damaged},
        {"item w -21", item(R"("id":"i","assetId":"a","x":0,"y":0,"w":-21,"h":1)"), damaged},
        {"item h -1e-300", item(R"("id":"i","assetId":"a","x":0,"y":0,"w":1,"h":-1e-300)"),
         damaged},
        {"asset width -40", asset(R"("offset":0,"length":1,"width":-40)"), damaged},
        {"asset height -1", asset(R"("offset":0,"length":1,"height":-1)"), damaged},
        {"header an array", fileOf("[]"), damaged},
        // A header that is not JSON at all is damaged too, whatever the JSON reader thinks of it.
        {"header empty", fileOf(""), damaged},
        {"header cut short", fileOf("{"), damaged},
        {"array not closed", fileOf(R"({"items":[})"), damaged},
        {"number out of range", fileOf(R"({"a":1e999})"), damaged},
        {"text after the header", fileOf(R"({} {})"), damaged},
        {"invalid UTF-8 in a string", fileOf("{\"title\":\"\xff\"}"), damaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.file), c.message) << c.name;
}

TEST(ProjectFile, PartsForWritingShareTheImageBytesInFileOrder)
{
    Doc doc(QStringLiteral("Parts"));
    // Created first but placed last, so that parts in order of creation would fail: the order of
    // use is last, empty, first.
    const Asset first = makeAsset({QByteArray(3'000'000, 'a'), "image/jpeg"}, 40, 30);
    const Asset empty = makeAsset({QByteArray(), "image/png"}, 1, 1);
    const Asset last = makeAsset({QByteArray("PNGDATA"), "image/png"}, 7, 1);
    doc.place({last, empty, first}, {0, 0}, {800, 600});

    const QList<QByteArray> parts = encodeProjectParts(snapshotProject(doc));
    // The header, then the images in the order of their first use, each the document's own
    // bytes rather than a copy; an empty image adds nothing to write.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].startsWith(PROJECT_MAGIC));
    EXPECT_EQ(parts[1].constData(), last.blob().bytes.constData());
    EXPECT_EQ(parts[2].constData(), first.blob().bytes.constData());
    EXPECT_EQ(parts.join(), encodeProject(doc));
    // The items match only if the empty image still has its record in the header, since an item
    // without an asset is dropped on reading.
    const auto read = decodeProject(parts.join(), QString());
    EXPECT_EQ(read->items(), doc.items());
    read->dispose();
    doc.dispose();
}

} // namespace
