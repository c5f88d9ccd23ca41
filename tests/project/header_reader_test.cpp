/*
 * Builds small project files in memory, reads them with readProject() and checks either the
 * content or the message of the AppError it throws. fileOf() puts the framing around a JSON header
 * and its data, so a test case only has to vary the JSON. The first two tests run tables of
 * headers, good and damaged, through one try block: a good one must return and a damaged one must
 * throw. The last test looks at how the strings read are held in memory.
 */
#include "model/app_error.h"
#include "project/project_file.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// The layout is an eight-byte mark, the number 1, the JSON's length in bytes, the JSON itself and
// then the data with nothing between. The length is taken from the JSON given, so even a broken
// header is framed correctly and fails for its content alone.
QByteArray fileOf(const QByteArray& json, const QByteArray& data)
{
    QByteArray out = "OLVARENT";
    for (const quint32 v : {quint32(1), quint32(json.size())}) {
        // Lowest byte first: a length of 300 is written as the bytes 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    }
    return out + json + data;
}

// The header is read member by member as it streams past. A JSON object's later member of a name
// replaces an earlier one whole, damage and all, and only the header's own members and those of
// its records count: the same names deeper down are anyone's.
TEST(HeaderReader, ReadsMembersAsAJsonObjectHoldsThem)
{
    const QByteArray asset = R"({"id":"a","width":1,"height":1,"offset":0,"length":1})";
    const QByteArray item = R"({"id":"i","assetId":"a","x":1,"y":2,"w":3,"h":4})";
    const QString damaged = QStringLiteral("The project file is damaged.");
    // Items may come before the assets they refer to, so whether an item's asset exists can only
    // be settled once both lists are known. Where a member is repeated, the last one decides in
    // both directions: good after bad reads, bad after good is damage.
    const struct
    {
        const char* name;
        QByteArray json;
        // For a case that must fail, the columns after this one are only filler, as the throw
        // comes before they are compared.
        QString failure; // empty when the file reads
        // A title that is missing or null reads as "Project". So "T" followed by null gives
        // "Project" and not "T", because the later null replaces the earlier text.
        QString title;
        // An item whose asset is not in the final list is left out without an error, which is why
        // replacing the assets by an empty list expects 0 items.
        qsizetype items;
        double x; // the first item's x
    } cases[] = {
        {"items before assets",
         "{\"items\":[" + item + "],\"assets\":[" + asset + "]}",
         {},
         "Project",
         1,
         1},
        {"damaged items replaced",
         "{\"items\":[{\"id\":1}],\"items\":[" + item + "],\"assets\":[" + asset + "]}",
         {},
         "Project",
         1,
         1},
        {"items replaced by damage",
         "{\"items\":[" + item + "],\"items\":5,\"assets\":[" + asset + "]}",
         damaged,
         {},
         0,
         0},
        {"assets replaced",
         "{\"items\":[" + item + "],\"assets\":[" + asset + "],\"assets\":[]}",
         {},
         "Project",
         0,
         0},
        {"member of an item given twice",
         "{\"items\":[{\"x\":\"no\",\"id\":\"i\",\"assetId\":\"a\",\"x\":7,\"y\":2,\"w\":3,\"h\":4}"
         "],\"assets\":[" +
             asset + "]}",
         {},
         "Project",
         1,
         7},
        {"item's x given twice, the last bad",
         "{\"items\":[{\"x\":7,\"id\":\"i\",\"assetId\":\"a\",\"x\":[7],\"y\":2,\"w\":3,\"h\":4}],"
         "\"assets\":[" +
             asset + "]}",
         damaged,
         {},
         0,
         0},
        {"names inside unknown members",
         "{\"extra\":{\"items\":5,\"title\":[]},\"items\":[{\"meta\":{\"x\":\"no\"},\"id\":\"i\","
         "\"assetId\":\"a\",\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"more\":[{\"w\":-1}]}],\"assets\":[" +
             asset + "]}",
         {},
         "Project",
         1,
         1},
        {"title given twice", R"({"title":"T","title":null})", {}, "Project", 0, 0},
        {"title damaged then given", R"({"title":[1],"title":"T"})", {}, "T", 0, 0},
        {"title an object", R"({"title":{"a":"T"}})", damaged, {}, 0, 0},
        {"view x an array without zoom", R"({"view":{"x":[0],"y":0}})", damaged, {}, 0, 0},
        {"view a number", R"({"view":1})", damaged, {}, 0, 0},
        {"an item null", R"({"items":[null]})", damaged, {}, 0, 0},
        {"an asset an array", R"({"assets":[[]]})", damaged, {}, 0, 0},
        {"header a string", R"("items")", damaged, {}, 0, 0},
        {"damage then not JSON", R"({"items":5,)", damaged, {}, 0, 0},
        {"not JSON after a good item",
         "{\"items\":[{\"id\":\"i\",\"assetId\":\"a\",\"x\":1,\"y\":2,\"w\":3,\"h\":4},]}",
         damaged,
         {},
         0,
         0},
    };
    for (const auto& c : cases) {
        try {
            const ProjectContent content = readProject(fileOf(c.json, "x"), QString());
            // Reached only when nothing was thrown, so this fails a damaged header that was
            // accepted.
            EXPECT_TRUE(c.failure.isEmpty()) << c.name;
            EXPECT_EQ(content.title, c.title) << c.name;
            ASSERT_EQ(content.items.size(), c.items) << c.name;
            if (c.items > 0) {
                EXPECT_EQ(content.items[0].x, c.x) << c.name;
            }
        } catch (const AppError& e) {
            // A good case that throws fails here too, because its expected message is empty.
            EXPECT_EQ(e.message(), c.failure) << c.name;
        }
    }
}

// How an image shows in its item: each member within its range, flags as true or false, the crop
// inside the image (a rounding past its edge brought back to it); anything else is damage.
TEST(HeaderReader, ReadsHowAnItemShowsItsImageWithinTheRules)
{
    const QString damaged = QStringLiteral("The project file is damaged.");
    // The item's object is still open where the members are inserted, so a non-empty string has to
    // begin with a comma. An empty one gives an item with none of the optional members.
    const auto itemWith = [](const char* members) {
        return QByteArray(R"({"items":[{"id":"i","assetId":"a","x":1,"y":2,"w":3,"h":4)") +
               members + R"(}],"assets":[{"id":"a","width":1,"height":1,"offset":0,"length":1}]})";
    };
    const auto turned = [](double degrees) {
        Item item;
        item.rotation = degrees;
        return item;
    };
    const auto cropped = [](double x, double y, double w, double h) {
        Item item;
        item.cropX = x;
        item.cropY = y;
        item.cropW = w;
        item.cropH = h;
        return item;
    };
    Item shown;
    shown.opacity = 0.1;
    shown.flipX = true;
    shown.grey = true;
    const struct
    {
        const char* members;
        // The table marks out the limits: rotation 359.5 reads but 360 does not, opacity 0.1 reads
        // but 0.05 does not, and null counts as absent. A crop of 0.3 + 0.700000000001 passes the
        // edge by about 1e-12 and is cut back to 0.7, while 0.5 + 0.6 = 1.1 is damage.
        std::optional<Item> expected; // how the item shows; none when the file is damaged
    } cases[] = {
        {"", Item{}},
        {R"(,"rotation":null,"flipX":null)", Item{}},
        {R"(,"rotation":359.5)", turned(359.5)},
        {R"(,"rotation":360)", std::nullopt},
        {R"(,"rotation":-90)", std::nullopt},
        {R"(,"rotation":"90")", std::nullopt},
        {R"(,"cropX":0.25,"cropY":0.5,"cropW":0.75,"cropH":0.5)", cropped(0.25, 0.5, 0.75, 0.5)},
        {R"(,"cropX":0.3,"cropW":0.700000000001)", cropped(0.3, 0, 0.7, 1)},
        {R"(,"cropX":0.5,"cropW":0.6)", std::nullopt},
        {R"(,"cropW":0)", std::nullopt},
        {R"(,"cropH":1.5)", std::nullopt},
        {R"(,"cropY":1)", std::nullopt},
        {R"(,"opacity":0.1,"flipX":true,"flipY":false,"grey":true)", shown},
        {R"(,"opacity":0.05)", std::nullopt},
        {R"(,"opacity":2)", std::nullopt},
        {R"(,"flipY":1)", std::nullopt},
        {R"(,"grey":"yes")", std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            const ProjectContent content = readProject(fileOf(itemWith(c.members), "x"), QString());
            // This has to be an ASSERT: it leaves the test before the empty optional would be
            // dereferenced below.
            ASSERT_TRUE(c.expected.has_value()) << c.members;
            ASSERT_EQ(content.items.size(), 1) << c.members;
            Item expected = *c.expected;
            const Item& read = content.items[0];
            // The ids are copied from the result, so they are not tested here; the position and
            // size are the numbers itemWith() writes. The comparison then covers the whole item,
            // which also shows that members not given keep their defaults.
            expected.id = read.id;
            expected.assetId = read.assetId;
            expected.x = 1;
            expected.y = 2;
            expected.w = 3;
            expected.h = 4;
            EXPECT_EQ(read, expected) << c.members;
            EXPECT_DOUBLE_EQ(read.cropX + read.cropW, expected.cropX + expected.cropW);
            // Checked exactly, since the comparison above allows a few rounding steps and would
            // let a sum just over 1 through.
            EXPECT_LE(read.cropX + read.cropW, 1) << c.members;
        } catch (const AppError& e) {
            EXPECT_FALSE(c.expected.has_value()) << c.members;
            EXPECT_EQ(e.message(), damaged) << c.members;
        }
    }
}

// Items that show one image share one copy of its id.
TEST(HeaderReader, ItemsOfOneImageShareItsId)
{
    // The asset's id is written out separately in both items, so sharing does not come by itself
    // from parsing the text.
    const QByteArray json = R"({"items":[{"id":"i","assetId":"a","x":1,"y":2,"w":3,"h":4},)"
                            R"({"id":"j","assetId":"a","x":1,"y":2,"w":3,"h":4}],)"
                            R"("assets":[{"id":"a","width":1,"height":1,"offset":0,"length":1}]})";
    const ProjectContent content = readProject(fileOf(json, "x"), QString());
    ASSERT_EQ(content.items.size(), 2);
    // Comparing with == would also pass for two separate copies; isSharedWith() is true only when
    // both strings use the same data.
    EXPECT_TRUE(content.items[0].assetId.isSharedWith(content.items[1].assetId));
}

} // namespace
