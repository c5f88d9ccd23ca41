// Responsiveness of the UI thread while workload A is opened and while it is saved through the
// workspace and the real host, with the board shown and painting as the program does: the longest
// time between two ticks of a 2 ms timer, that is the longest time the event loop did not run,
// against the same figure while the program idles for a second.
#include "scale_support.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload workload = workloadA();
    Board board;
    board.view.show();

    const double idleStart = monotonicMs();
    const double idle = longestGapMs([&] { return monotonicMs() - idleStart > 1000; });
    const std::string baseline = format("idle %.1f ms", idle);

    QCoro::Task<> opening = board.workspace.openPaths({workload.project});
    const double open = longestGapMs([&] {
        return opening.isReady() && board.view.doc() && board.everyVisibleFinal() &&
               !board.cache.pendingJobs();
    });
    benchRow("4. UI stall open A", format("longest %.1f ms", open), baseline,
             ratioText(open / idle), "<= 50 ms", open <= 50);

    Doc* doc = board.workspace.active();
    if (!doc || doc->filePath() != workload.project) {
        std::printf("workload A could not be opened\n");
        return 1;
    }
    // A file of its own, which the project has no version of yet: its save asks nothing.
    doc->setFilePath(workload.project + QStringLiteral(".saved"));
    doc->setFileStamp(std::nullopt);
    QCoro::Task<bool> saving = board.workspace.save(doc);
    const double save = longestGapMs([&] { return saving.isReady(); });
    benchRow("4. UI stall save A", format("longest %.1f ms", save), baseline,
             ratioText(save / idle), "<= 50 ms", save <= 50);
    QFile::remove(doc->filePath());
    doc->dispose();
    return 0;
}
