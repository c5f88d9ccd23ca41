/*
 * Checks the text form of a file stamp and the rule for when a file counts as changed. The text is
 * four decimal numbers joined by colons, and reading accepts exactly that form, giving no stamp
 * for anything else. A change needs two known stamps that differ.
 */
#include "model/file_stamp.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(FileStamp, TextRoundTripsAndNothingElseReads)
{
    // The first two numbers are unsigned. The length is never negative, while the time, in
    // nanoseconds, may be.
    const FileStamp largest{
        std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(),
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    for (const FileStamp& stamp : {FileStamp{}, FileStamp{64768, 1234567, 42, -1}, largest})
        EXPECT_EQ(FileStamp::fromText(stamp.toText()), stamp) << stamp.toText().toStdString();
    EXPECT_EQ((FileStamp{64768, 1234567, 42, 1700000000123456789}.toText()),
              "64768:1234567:42:1700000000123456789");

    // Missing or extra parts, signs, spaces and trailing letters are refused, and so is overflow:
    // 18446744073709551616 is 2 to the 64th, one more than the first field holds.
    for (const char* text :
         {"", ":::", "1:2:3", "1:2:3:4:", "1:2:3:4:5", "1:2:-3:4", "-1:2:3:4", "1:2:3:4x",
          "+1:2:3:4", " 1:2:3:4", "1:2:3:99999999999999999999", "18446744073709551616:2:3:4"})
        EXPECT_EQ(FileStamp::fromText(text), std::nullopt) << text;
}

TEST(FileStamp, OnlyAnotherVersionOfAKnownFileIsAChange)
{
    // Each case that counts as a change differs from this stamp in one field only.
    const FileStamp known{1, 2, 3, 4};
    const struct
    {
        const char* name;
        std::optional<FileStamp> remembered;
        std::optional<FileStamp> now;
        bool changed;
    } cases[] = {
        {"the same version", known, known, false},
        {"another file number", known, FileStamp{1, 9, 3, 4}, true},
        {"another device", known, FileStamp{9, 2, 3, 4}, true},
        {"another length", known, FileStamp{1, 2, 9, 4}, true},
        {"one nanosecond later", known, FileStamp{1, 2, 3, 5}, true},
        {"gone since", known, std::nullopt, false},
        {"never known", std::nullopt, known, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changedSince(c.remembered, c.now), c.changed) << c.name;
}

} // namespace
