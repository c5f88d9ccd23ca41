/*
 * Checks where savedFileImages() finds each image inside a saved project file, and that
 * fileHoldsBytes() confirms a place only when the bytes there match. The first test uses a file
 * from encodeProject(); the second builds damaged or odd files by hand, mostly with
 * projectWithHeader(), and counts the places each one yields.
 */
#include "project/project_file.h"
#include "recovery/recovery_test_support.h"
#include "recovery/saved_file_images.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A file that starts as a project file of this version and then holds `json` as its header.
QByteArray projectWithHeader(const QByteArray& json, const QByteArray& data,
                             quint32 version = FORMAT_VERSION)
{
    // The layout is 8 bytes of magic, the version and the header's length as little-endian 32-bit
    // numbers, then the header from byte 16 on and the image data after it.
    QByteArray bytes(PROJECT_MAGIC, 8);
    QByteArray numbers(8, '\0');
    qToLittleEndian<quint32>(version, numbers.data());
    qToLittleEndian<quint32>(quint32(json.size()), numbers.data() + 4);
    return bytes + numbers + json + data;
}

TEST(SavedFileImages, ListsWhereEachImageOfASavedFileIs)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/Trip.olvarent"_s;
    const QByteArray red = payload('r', 700), blue = payload('b', 300);
    const QByteArray file = encodeProject(
        copyOf(u"d"_s, u"Trip"_s, {imageAsset("a", red), imageAsset("b", blue)}).snapshot);
    writeFile(path, file);

    const auto places = savedFileImages(path);
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(file.mid(places[u"a"_s].first, places[u"a"_s].second), red);
    EXPECT_EQ(file.mid(places[u"b"_s].first, places[u"b"_s].second), blue);
    EXPECT_TRUE(fileHoldsBytes(path, places[u"b"_s].first, blue));
    // Both runs are 300 bytes long, so only their contents tell them apart.
    EXPECT_FALSE(fileHoldsBytes(path, places[u"b"_s].first, red.left(300)));
    EXPECT_FALSE(fileHoldsBytes(path, file.size() - 10, blue)) << "runs past the end";
}

TEST(SavedFileImages, AFileThatIsNotWhatItSeemsGivesNoPlaceOutsideIt)
{
    const QByteArray data(100, 'x');
    const struct
    {
        const char* what;
        QByteArray file;
        // How many images are to be found. Offsets count from the start of the 100 data bytes: 50
        // + 51 = 101 is one too many, while 0 + 100 just fits. The offset 18446744073709551615 is
        // 2^64 - 1, so adding a length of 1 in unsigned 64-bit arithmetic would wrap to 0 and seem
        // to fit.
        int places;
    } cases[] = {
        {"not a project", QByteArray("PNG image bytes and more bytes"), 0},
        {"a newer version",
         projectWithHeader(R"({"assets":[{"id":"a","width":1,"height":1,"offset":0,"length":10}]})",
                           data, 2),
         0},
        {"a header longer than the file",
         projectWithHeader(R"({"assets":[]})", {}).left(20) + QByteArray(4, '\xff'), 0},
        {"not JSON", projectWithHeader("{\"assets\":[", data), 0},
        {"an image past the end",
         projectWithHeader(
             R"({"assets":[{"id":"a","width":1,"height":1,"offset":50,"length":51}]})", data),
         0},
        {"a negative offset",
         projectWithHeader(R"({"assets":[{"id":"a","width":1,"height":1,"offset":-1,"length":5}]})",
                           data),
         0},
        // A header the program's reader refuses is no place to find any image.
        {"one good and one bad",
         projectWithHeader(
             R"({"assets":[{"id":"a","width":1,"height":1,"offset":0,"length":100},{"id":"b","width":1,"height":1,"offset":18446744073709551615,"length":1}]})",
             data),
         0},
        {"a good one",
         projectWithHeader(
             R"({"assets":[{"id":"a","width":1,"height":1,"offset":0,"length":100}]})", data),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        writeFile(dir.path() + u"/f.olvarent"_s, c.file);
        EXPECT_EQ(savedFileImages(dir.path() + u"/f.olvarent"_s).size(), c.places);
    }
    // A file that cannot be opened gives an empty result, not an error.
    EXPECT_TRUE(savedFileImages(u"/nonexistent/f.olvarent"_s).isEmpty());
}

} // namespace
