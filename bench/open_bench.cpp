// Opening a large project through the workspace's real open path (the host's read_file, the
// reader off the UI thread, the document on it) with the board repainting whenever an image
// arrives: the time to the first frame that shows the project (every visible image at
// least as a placeholder) and to the frame in which every visible image shows its final level,
// against reading the file's bytes into memory and against decoding the images to the levels the
// frame shows on every core. Then "Fit all" from 100 % once the board has filled its images' small
// levels in the background. Workloads A and S, and the large headers of H100k and H1M (their first
// frame alone); reads and opens alternate, and each figure is the median of three (the final levels
// are waited for in the first open only).
#include "scale_support.h"

#include <QApplication>

#include <cstdio>
#include <optional>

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

// The first frame's goal is a ratio to reading the file, which measures the disk as much as the
// program, unless the workload's own goal is given: H100k's and H1M's headers take far longer to
// read as JSON than as bytes.
void openWorkload(const Workload& workload, bool finalLevels,
                  std::optional<double> firstGoalSeconds = std::nullopt)
{
    std::vector<double> reads;
    std::vector<double> firsts;
    double finalSeconds = -1;
    QSizeF itemOnScreen;
    for (int run = 0; run < 3; ++run) {
        const double start = monotonicMs();
        const QByteArray bytes = readWhole(workload.project);
        reads.push_back((monotonicMs() - start) / 1e3);
        const Opened opened = openAndTime(workload, finalLevels && run == 0);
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
    const double decodeSeconds =
        finalLevels ? parallelReducedDecodeSeconds(workload, itemOnScreen) : -1;
    const double fitAll = finalLevels ? fitAllAfterFill(workload) : -1;
    const double readSeconds = median(reads);
    const double firstSeconds = median(firsts);
    const std::string scenario = "1. open " + workload.name.toStdString();
    const std::string baseline = format("read file %.2f s", readSeconds);
    // Reading the file measures the disk as much as the program: the goal is what the program
    // adds to it.
    benchRow(scenario, format("first frame %.2f s", firstSeconds), baseline,
             ratioText(firstSeconds / readSeconds),
             firstGoalSeconds ? format("<= %.1f s", *firstGoalSeconds) : "<= 0.60x",
             firstSeconds <= (firstGoalSeconds ? *firstGoalSeconds : 0.6 * readSeconds));
    if (!finalLevels)
        return;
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
    // One workload named on the command line alone (for profiling one), else all of them.
    const QStringList arguments = QCoreApplication::arguments();
    const auto chosen = [&](const char* name) {
        return arguments.size() < 2 || arguments[1] == QLatin1String(name);
    };
    if (chosen("A"))
        openWorkload(workloadA(), true);
    if (chosen("S"))
        openWorkload(workloadS(), true);
    if (chosen("H100k"))
        openWorkload(workloadH100k(), false, 0.5);
    if (chosen("H1M"))
        openWorkload(workloadH1M(), false, 3.0);
    return 0;
}
