// Peak memory of the process with a workload (A, or S when the argument is "S") opened through the
// workspace and drawn by the board at 1920 x 1080: once every image shows its final level at
// fit-all, and again after panning across the whole board at 100 %, one frame-sized step at a
// time, each step drawn until its images are final. The goal is on the program's own memory, its
// peak anonymous resident size: a mapped project's pages are the system's page cache, which it may
// drop and read again, so they are reported beside it as the peak of the whole resident size
// (VmHWM), which counts them, against the size of the project file. Run once per workload, each in
// a process of its own. H1M, a million items over small images, is measured at fit-all only, its
// anonymous peak against its file size plus 400 MB: its items are the program's own copies of the
// header's.
#include "anonymous_peak.h"
#include "project/mapped_file.h"
#include "scale_support.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload workload = workloadFromArguments(QCoreApplication::arguments());
    Board board;
    // Making the workload the first time takes memory that the program never would.
    resetPeakResident();
    AnonymousPeak anonymous;
    if (!board.open(workload.project)) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return 1;
    }
    Doc* doc = board.workspace.active();
    // A file that could not be mapped is read into the program's own memory.
    std::printf("%s: the project file is %s\n", qPrintable(workload.name),
                !doc->assets().isEmpty() && isMappedFile(doc->assets().begin()->blob().bytes)
                    ? "mapped"
                    : "read into memory");
    const double fileGiB = QFileInfo(workload.project).size() / double(1 << 30);
    const std::string scenario = "5. memory " + workload.name.toStdString();
    const std::string baseline = format("file %.2f GiB", fileGiB);
    const bool manyItems = workload.name.startsWith(u'H');
    const double goalGiB = manyItems ? fileGiB + 400.0 / 1024 : 1.5;
    const auto report = [&](const char* when) {
        const double peak = anonymous.peak() / double(1 << 30);
        const double resident = peakResident() / double(1 << 30);
        benchRow(scenario,
                 std::string(when) + format(" peak anon %.2f GiB", peak) +
                     format(" (HWM %.2f GiB)", resident),
                 baseline, ratioText(peak / fileGiB), format("anon <= %.2f GiB", goalGiB),
                 peak <= goalGiB);
        std::printf("decoded pixels held: %.0f MB of a %.0f MB budget\n",
                    board.cache.decodedBytes() / 1048576.0, board.cache.budget() / 1048576.0);
    };

    doc->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
    board.renderUntilFinal();
    report("fit-all");
    if (manyItems) {
        doc->dispose();
        return 0;
    }

    QRectF bounds;
    for (const Item& item : doc->items())
        bounds |= QRectF(item.x, item.y, item.w, item.h);
    int steps = 0;
    for (double y = bounds.top(); y < bounds.bottom(); y += FRAME_SIZE.height()) {
        for (double x = bounds.left(); x < bounds.right(); x += FRAME_SIZE.width()) {
            doc->setView({-x, -y, 1});
            board.renderUntilFinal();
            ++steps;
        }
    }
    std::printf("panned across %d frames at 100 %%\n", steps);
    report("100 % pan");
    doc->dispose();
    return 0;
}
