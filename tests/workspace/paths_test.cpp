/*
 * Pins down the string rules for paths: how a name splits into extension, base name and stem,
 * which MIME type follows, how a path is percent-encoded, and how save names and button texts are
 * interpreted. Each function is called directly, with no workspace or host.
 */
#include "workspace/host_bridge.h"
#include "workspace/path_header.h"
#include "workspace/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, FileNameRules)
{
    // The extension is the lowercased text after the last dot of the whole path, not of the file
    // name: C:\a.b\photo gives b\photo, and README, which has no dot, gives readme. The stem keeps
    // a dot with nothing after it, as in "notes.".
    const struct
    {
        const char* path;
        const char* ext;
        const char* base;
        const char* stem;
        const char* mime;
    } cases[] = {
        {"C:\\pics\\Cat.PNG", "png", "Cat.PNG", "Cat", "image/png"},
        {"C:\\p\\trip.2024.olvarent", "olvarent", "trip.2024.olvarent", "trip.2024",
         "application/octet-stream"},
        {".olvarent", "olvarent", ".olvarent", "", "application/octet-stream"},
        {"notes.", "", "notes.", "notes.", "application/octet-stream"},
        {"C:\\a.b\\photo", "b\\photo", "photo", "photo", "application/octet-stream"},
        {"/home/me/shot.jpeg", "jpeg", "shot.jpeg", "shot", "image/jpeg"},
        {"icon.ICO", "ico", "icon.ICO", "icon", "image/x-icon"},
        {"vector.svg", "svg", "vector.svg", "vector", "image/svg+xml"},
        {"README", "readme", "README", "README", "application/octet-stream"},
        {"dir/", "dir/", "", "", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extOf(c.path), c.ext) << c.path;
        EXPECT_EQ(baseName(c.path), c.base) << c.path;
        EXPECT_EQ(stem(c.path), c.stem) << c.path;
        EXPECT_EQ(mimeFor(c.path), c.mime) << c.path;
    }
    EXPECT_EQ(IMAGE_EXTS,
              QStringList({"png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "avif", "ico"}));
}

TEST(HostBridgeRules, PathEncodingSaveExtensionAndAnswers)
{
    // Escapes stand for UTF-8 bytes, not characters, so é becomes the two escapes %C3%A9.
    EXPECT_EQ(percentEncodePath("C:\\data\\board.olvarent"), "C%3A%5Cdata%5Cboard.olvarent");
    EXPECT_EQ(percentEncodePath("/a b/é+~*'()!_-.%"), "%2Fa%20b%2F%C3%A9%2B~*'()!_-.%25");

    // The extension is added, never swapped for another; one already there in any letter case
    // stays as typed.
    EXPECT_EQ(withProjectExtension("/p/Plan"), "/p/Plan.olvarent");
    EXPECT_EQ(withProjectExtension("/p/Plan.png"), "/p/Plan.png.olvarent");
    EXPECT_EQ(withProjectExtension("/p/Plan.OLVARENT"), "/p/Plan.OLVARENT");

    EXPECT_EQ(saveAnswerFromButton("Save"), SaveAnswer::Save);
    EXPECT_EQ(saveAnswerFromButton("Yes"), SaveAnswer::Save);
    EXPECT_EQ(saveAnswerFromButton("Don't Save"), SaveAnswer::Discard);
    EXPECT_EQ(saveAnswerFromButton("No"), SaveAnswer::Discard);
    EXPECT_EQ(saveAnswerFromButton("Cancel"), SaveAnswer::Cancel);
    EXPECT_EQ(saveAnswerFromButton(""), SaveAnswer::Cancel);
}

} // namespace
