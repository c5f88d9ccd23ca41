// Opening a large project through the workspace's real open path (the host's read_file, the
// reader off the UI thread, the document on it) with the board drawing a frame on every turn of
// the event loop: the time to the first frame that shows the project (every visible image at
// least as a placeholder) and to the frame in which every visible image shows its final level,
// against reading the file's bytes into memory and against decoding the images to the levels the
// frame shows on every core. Then "Fit all" from 100 % once the board has filled its images' small
// levels in the background. Workloads A and S; reads and opens alternate, and each figure is the
// median of three (the final levels are waited for in the first open only).
#include "scale_support.h"

#include <QApplication>

#include <cstdio>
#include <utility>

namespace {

struct Opened
{
    double firstSeconds = -1;
    double finalSeconds = -1;
    // The size of an item on screen in the view the project was saved with.
    QSizeF itemOnScreen;
};

Opened openOnce(const Workload& workload, bool waitForFinal)
{
    Opened opened;
    Board board;
    // The board repaints when an image arrives, as the program's board does; drawing frames on
    // every turn would take a core from the decoders.
    bool arrived = false;
    QObject::connect(&board.cache, &ImageCache::imageReady, [&arrived] { arrived = true; });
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
        if (opened.firstSeconds >= 0 && !std::exchange(arrived, false))
            continue;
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
    const Doc* doc = board.workspace.active();
    opened.itemOnScreen = QSizeF(doc->items().first().w, doc->items().first().h) * doc->view().zoom;
    board.workspace.active()->dispose();
    return opened;
}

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
        const Opened opened = openOnce(workload, run == 0);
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
