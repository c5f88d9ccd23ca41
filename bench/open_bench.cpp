// Opening a large project through the workspace's real open path (the host's read_file, the
// reader off the UI thread, the document on it) with the board drawing a frame on every turn of
// the event loop: the time to the first frame that shows the project (every visible image at
// least as a placeholder) and to the frame in which every visible image shows its final level,
// against reading the file's bytes into memory. Workloads A and S.
#include "scale_support.h"

#include <QApplication>

#include <cstdio>

namespace {

void openWorkload(const Workload& workload, double firstGoalSeconds)
{
    std::vector<double> reads;
    for (int i = 0; i < 3; ++i) {
        const double start = monotonicMs();
        const QByteArray bytes = readWhole(workload.project);
        reads.push_back(monotonicMs() - start);
    }
    const double readSeconds = median(reads) / 1e3;

    Board board;
    const double start = monotonicMs();
    QCoro::Task<> opening = board.workspace.openPaths({workload.project});
    double firstSeconds = -1;
    double finalSeconds = -1;
    while (finalSeconds < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const Doc* doc = board.view.doc();
        if (!doc || doc->filePath() != workload.project) {
            if (opening.isReady()) {
                std::printf("workload %s could not be opened\n", qPrintable(workload.name));
                return;
            }
            continue;
        }
        board.render();
        if (firstSeconds < 0)
            firstSeconds = (monotonicMs() - start) / 1e3;
        if (board.everyVisibleFinal())
            finalSeconds = (monotonicMs() - start) / 1e3;
    }

    const std::string scenario = "1. open " + workload.name.toStdString();
    const std::string baseline = format("read file %.2f s", readSeconds);
    benchRow(scenario, format("first frame %.2f s", firstSeconds), baseline,
             ratioText(firstSeconds / readSeconds), format("<= %.1f s", firstGoalSeconds),
             firstSeconds <= firstGoalSeconds);
    benchRow(scenario, format("final levels %.2f s", finalSeconds), baseline,
             ratioText(finalSeconds / readSeconds), "none", std::nullopt);
    board.workspace.active()->dispose();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload a = workloadA();
    const Workload s = workloadS();
    openWorkload(a, 0.5);
    openWorkload(s, 1.0);
    return 0;
}
