// Cold start: from starting the real program to its first painted frame (it prints the monotonic
// clock's reading at that moment and quits when OLVARENT_EXIT_AFTER_FIRST_FRAME is set), against
// the same for a bare Qt window program with a line of text built in the same tree (the text
// starts the font system, whose cost is the machine's, in both). Both show their window on the X
// server of DISPLAY (make bench starts one with xvfb-run), as a user's start does; without one
// they fall back to the offscreen platform. Runs alternate and each side is represented by its
// median of 9.
#include "scale_support.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

namespace {

// Milliseconds from starting the program to its first frame; negative when it reported none.
double firstFrameMs(const QString& program)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       environment.contains(QStringLiteral("DISPLAY"))
                           ? QStringLiteral("xcb")
                           : QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("OLVARENT_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    const double start = monotonicMs();
    process.start(program, {});
    if (!process.waitForFinished(30000))
        return -1;
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("first frame ");
    if (at < 0)
        return -1;
    const qint64 nanoseconds = output.mid(at + 12).split('\n').first().toLongLong();
    return nanoseconds / 1e6 - start;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program = QStringLiteral(OLVARENT_PROGRAM);
    const QString bare = QStringLiteral(OLVARENT_BARE_WINDOW);
    // The first start of each loads its libraries from disk; the figure is for a warm system.
    firstFrameMs(program);
    firstFrameMs(bare);
    std::vector<double> programs;
    std::vector<double> bares;
    for (int run = 0; run < 9; ++run) {
        programs.push_back(firstFrameMs(program));
        bares.push_back(firstFrameMs(bare));
    }
    if (*std::min_element(programs.begin(), programs.end()) < 0 ||
        *std::min_element(bares.begin(), bares.end()) < 0) {
        std::printf("a program did not report its first frame\n");
        return 1;
    }
    const double ours = median(programs);
    const double base = median(bares);
    benchRow("7. cold start", format("first frame %.0f ms", ours),
             format("bare Qt window with text %.0f ms", base), ratioText(ours / base), "<= 1.50x",
             ours / base <= 1.5);
    return 0;
}
