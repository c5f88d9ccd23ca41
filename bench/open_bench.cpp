// Opening a large project through the workspace's real open path (the host's read_file, the
// reader off the UI thread, the document on it) with the board repainting whenever an image
// arrives: the time to the first frame that shows the project (every visible image at
// least as a placeholder) and to the frame in which every visible image shows its final level,
// against reading the file's bytes into memory and against decoding the images to the levels the
// frame shows on every core. Then "Fit all" from 100 % once the board has filled its images' small
// levels in the background. Workloads A and S; reads and opens alternate, and each figure is the
// median of three (the final levels are waited for in the first open only).
#include "scale_support.h"

#include <QApplication>

#include <cstdio>

namespace {

// Opens the workload, shows its first image at 100 % until final, waits for the background fill
// of the small levels, then times "Fit all".
double fitAllAfterFill(const Workload& workload)
{
    Board board;
    if (!board.open(workload.project))
        return -1;
    Doc* doc = board.workspace.active();
    const Item& first = doc->items().first();
    doc->setView({-first.x, -first.y, 1});
    board.renderUntilFinal();
    while (board.cache.pendingJobs() > 0)
        waitForEvents(20);
    std::printf("%s: small levels filled: %.0f MB\n", qPrintable(workload.name),
                board.cache.smallBytes() / 1048576.0);
    const double seconds = board.fitAllSeconds();
    doc->dispose();
    return seconds;
}

void openWorkload(const Workload& workload)
{
    std::vector<double> reads;
    std::vector<double> firsts;
    double finalSeconds = -1;
    QSizeF itemOnScreen;
    for (int run = 0; run < 3; ++run) {
        const double start = monotonicMs();
        const QByteArray bytes = readWhole(workload.project);
        reads.push_back((monotonicMs() - start) / 1e3);
        const Opened opened = openAndTime(workload, run == 0);
        if (opened.firstSeconds < 0) {
            std::printf("workload %s could not be opened\n", qPrintable(workload.name));
            return;
        }
        firsts.push_back(opened.firstSeconds);
        if (run == 0) {
            finalSeconds = opened.finalSeconds;
            itemOnScreen = opened.itemOnScreen;
        }
    }
    const double decodeSeconds = parallelReducedDecodeSeconds(workload, itemOnScreen);
    const double fitAll = fitAllAfterFill(workload);
    const double readSeconds = median(reads);
    const double firstSeconds = median(firsts);
    const std::string scenario = "1. open " + workload.name.toStdString();
    const std::string baseline = format("read file %.2f s", readSeconds);
    // Reading the file measures the disk as much as the program: the goal is what the program
    // adds to it.
    benchRow(scenario, format("first frame %.2f s", firstSeconds), baseline,
             ratioText(firstSeconds / readSeconds), "<= 0.60x", firstSeconds <= 0.6 * readSeconds);
    const double decodeRatio = finalSeconds / decodeSeconds;
    benchRow(scenario, format("final levels %.2f s", finalSeconds),
             format("parallel reduced decodes %.2f s", decodeSeconds), ratioText(decodeRatio),
             "<= 1.50x", decodeRatio <= 1.5);
    benchRow(scenario, format("fit all after the fill %.3f s", fitAll),
             format("parallel reduced decodes %.2f s", decodeSeconds),
             ratioText(fitAll / decodeSeconds), "<= 0.10 s", fitAll >= 0 && fitAll <= 0.1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload a = workloadA();
    const Workload s = workloadS();
    openWorkload(a);
    openWorkload(s);
    return 0;
}
