// Opening a large project through the workspace's real open path (the host's read_file, the
// reader off the UI thread, the document on it) with the board drawing a frame on every turn of
// the event loop: the time to the first frame that shows the project (every visible image at
// least as a placeholder) and to the frame in which every visible image shows its final level,
// against reading the file's bytes into memory. Workloads A and S, and the large headers of H100k
// and H1M (their first frame alone); reads and opens alternate, and each figure is the median of
// three (the final levels are waited for in the first open only).
#include "scale_support.h"

#include <QApplication>

#include <cstdio>

namespace {

struct Opened
{
    double firstSeconds = -1;
    double finalSeconds = -1;
};

Opened openOnce(const Workload& workload, bool waitForFinal)
{
    Opened opened;
    Board board;
    const double start = monotonicMs();
    QCoro::Task<> opening = board.workspace.openPaths({workload.project});
    while (opened.finalSeconds < 0) {
        waitForEvents(5);
        const Doc* doc = board.view.doc();
        if (!doc || doc->filePath() != workload.project) {
            if (opening.isReady())
                return {};
            continue;
        }
        const double shownAt = monotonicMs();
        const double frameMs = board.render();
        if (opened.firstSeconds < 0) {
            opened.firstSeconds = (monotonicMs() - start) / 1e3;
            std::printf("%s: project shown after %.2f s, its first frame drawn in %.1f ms\n",
                        qPrintable(workload.name), (shownAt - start) / 1e3, frameMs);
            if (!waitForFinal)
                break;
        }
        if (board.everyVisibleFinal())
            opened.finalSeconds = (monotonicMs() - start) / 1e3;
    }
    board.workspace.active()->dispose();
    return opened;
}

void openWorkload(const Workload& workload, double firstGoalSeconds, bool finalLevels)
{
    std::vector<double> reads;
    std::vector<double> firsts;
    double finalSeconds = -1;
    for (int run = 0; run < 3; ++run) {
        const double start = monotonicMs();
        const QByteArray bytes = readWhole(workload.project);
        reads.push_back((monotonicMs() - start) / 1e3);
        const Opened opened = openOnce(workload, finalLevels && run == 0);
        if (opened.firstSeconds < 0) {
            std::printf("workload %s could not be opened\n", qPrintable(workload.name));
            return;
        }
        firsts.push_back(opened.firstSeconds);
        if (run == 0)
            finalSeconds = opened.finalSeconds;
    }
    const double readSeconds = median(reads);
    const double firstSeconds = median(firsts);
    const std::string scenario = "1. open " + workload.name.toStdString();
    const std::string baseline = format("read file %.2f s", readSeconds);
    benchRow(scenario, format("first frame %.2f s", firstSeconds), baseline,
             ratioText(firstSeconds / readSeconds), format("<= %.1f s", firstGoalSeconds),
             firstSeconds <= firstGoalSeconds);
    if (!finalLevels)
        return;
    benchRow(scenario, format("final levels %.2f s", finalSeconds), baseline,
             ratioText(finalSeconds / readSeconds), "none", std::nullopt);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // One workload named on the command line alone (for profiling one), else all of them.
    const QStringList arguments = QCoreApplication::arguments();
    const auto chosen = [&](const char* name) {
        return arguments.size() < 2 || arguments[1] == QLatin1String(name);
    };
    if (chosen("A"))
        openWorkload(workloadA(), 0.5, true);
    if (chosen("S"))
        openWorkload(workloadS(), 1.0, true);
    if (chosen("H100k"))
        openWorkload(workloadH100k(), 0.5, false);
    if (chosen("H1M"))
        openWorkload(workloadH1M(), 3.0, false);
    return 0;
}
