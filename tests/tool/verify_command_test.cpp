/*
 * Runs the verify command on files in the test's own directory and checks its status and the exact
 * text of both output streams. Sound files are told on standard output in the order given, bad
 * ones on standard error, and one bad file makes the status TOOL_FAILED without ending the run.
 * The last two tests stretch a file to 15 TiB to see when the tool reads a file whole; they skip
 * where the system promises unbounded memory or the file system cannot hold such a size.
 */
#include "tool/tool_test_support.h"

using namespace Qt::StringLiterals;

namespace {

class VerifyCommand : public ToolTest
{
protected:
    // Whether the system hands out any amount of memory it is asked for, so that a buffer for a
    // file of terabytes would be made and filled instead of refused.
    static bool memoryIsPromisedWithoutBound()
    {
        QFile overcommit(u"/proc/sys/vm/overcommit_memory"_s);
        // The file ends in a line break, hence the trimming. Where it cannot be opened, as on a
        // system other than Linux, the answer is false and the tests go on.
        return overcommit.open(QIODevice::ReadOnly) && overcommit.readAll().trimmed() == "1";
    }

    // Writes a project with two items, each with an asset of its own, and returns the path. The
    // recorded sizes match the encoded pictures, 30 x 20 and 3000 x 2000, while the second item
    // shows its picture at a tenth of that size.
    QString soundBoard(const QString& name) const
    {
        QImage picture(3000, 2000, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return put(name, projectOf(u"Sound"_s,
                                   {Item{u"i1"_s, u"png"_s, 0, 0, 30, 20},
                                    Item{u"i2"_s, u"jpeg"_s, 40, 0, 300, 200}},
                                   {storedAsset(u"png"_s, solidImage(30, 20, Qt::red, "PNG"),
                                                u"image/png"_s, 30, 20),
                                    storedAsset(u"jpeg"_s, encodedImage(picture, "JPEG"),
                                                u"image/jpeg"_s, 3000, 2000)}));
    }
};

TEST_F(VerifyCommand, EverySoundFileIsOkAndTheStatusIsZero)
{
    const QString first = soundBoard(u"one.olvarent"_s);
    const QString second = put(u"empty.olvarent"_s, projectBytes("{}"));
    const ToolRun run = ToolTest::run({u"verify"_s, first, second});
    EXPECT_EQ(run.status, TOOL_OK);
    EXPECT_EQ(run.out, (first + u": ok\n"_s + second + u": ok\n"_s).toUtf8());
    EXPECT_EQ(run.err, QByteArray());
}

TEST_F(VerifyCommand, EachFileIsToldAndOneBadFileFailsTheRun)
{
    const QString good = soundBoard(u"good.olvarent"_s);
    const QString bad = put(u"bad.olvarent"_s, "not a project");
    const QString later = soundBoard(u"later.olvarent"_s);
    const ToolRun run = ToolTest::run({u"verify"_s, good, bad, later});
    EXPECT_EQ(run.status, TOOL_FAILED);
    // The file after the bad one must be told as well, so the command cannot stop at the first
    // failure.
    EXPECT_EQ(run.out, (good + u": ok\n"_s + later + u": ok\n"_s).toUtf8());
    EXPECT_EQ(
        run.err,
        (u"olvarent-tool: "_s + bad + u": This is not an Olvarent project file.\n"_s).toUtf8());
}

TEST_F(VerifyCommand, AFileThatIsNoProjectIsToldFromItsFirstBytes)
{
    // Read whole, a file that holds nothing (a hole) of several terabytes would ask for a buffer
    // no system gives; unless the system promises any amount of memory, which would make the
    // whole read run for hours.
    if (memoryIsPromisedWithoutBound())
        GTEST_SKIP() << "the system promises any amount of memory";
    const QString huge = path(u"huge.olvarent"_s);
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 15 shifted by 40 is 16,492,674,416,640 bytes. The cast comes before the shift because an int
    // is too narrow for it.
    if (!file.resize(qint64(15) << 40))
        GTEST_SKIP() << "the file system holds no file of 15 TiB";
    file.close();
    const ToolRun run = ToolTest::run({u"verify"_s, huge});
    EXPECT_EQ(run.status, TOOL_FAILED);
    EXPECT_EQ(
        run.err,
        ("olvarent-tool: "_L1 + huge + ": This is not an Olvarent project file.\n"_L1).toUtf8());
}

TEST_F(VerifyCommand, AProjectTooLargeForTheMemoryLeavesTheOthersToBeChecked)
{
#if defined(__SANITIZE_ADDRESS__)
    // The skip returns from the test at run time; the rest is still compiled.
    GTEST_SKIP() << "the address sanitizer ends the process on an allocation it cannot make";
#endif
    if (memoryIsPromisedWithoutBound())
        GTEST_SKIP() << "the system promises any amount of memory";
    // Growing the file keeps its first bytes, so unlike the hole above it still begins as a
    // project, and the tool goes on to read it whole.
    const QString huge = put(u"huge.olvarent"_s, projectBytes("{}"));
    if (!QFile::resize(huge, qint64(15) << 40))
        GTEST_SKIP() << "the file system holds no file of 15 TiB";
    const QString good = soundBoard(u"good.olvarent"_s);
    const ToolRun run = ToolTest::run({u"verify"_s, huge, good});
    EXPECT_EQ(run.status, TOOL_FAILED);
    EXPECT_EQ(run.out, (good + u": ok\n"_s).toUtf8());
    EXPECT_EQ(run.err,
              ("olvarent-tool: "_L1 + huge + ": not enough memory to read the file\n"_L1).toUtf8());
}

} // namespace
