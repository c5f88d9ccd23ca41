// Peak memory of the process with a workload (A, or S when the argument is "S") opened through the
// workspace and drawn by the board at 1920 x 1080: once every image shows its final level at
// fit-all, and again after panning across the whole board at 100 %, one frame-sized step at a
// time, each step drawn until its images are final. The goal is on the program's own memory, its
// peak anonymous resident size: a mapped project's pages are the system's page cache, which it may
// drop and read again, so they are reported beside it as the peak of the whole resident size
// (VmHWM), which counts them, against the size of the project file. Run once per workload, each in
// a process of its own. H1M, a million items over small images, is measured at fit-all only, its
// anonymous peak against its file size plus 400 MB: its items are the program's own copies of the
// header's. S-shown is S with its items shown changed (shown_items.h: turned, mirrored, cropped,
// faded, half in grey), its peaks against those of S measured first in a process of its own.
#include "anonymous_peak.h"
#include "project/mapped_file.h"
#include "scale_support.h"
#include "shown_items.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace {

// The anonymous peaks of S at fit-all and after the pan, from a run of this program of its own.
std::optional<std::pair<double, double>> unchangedPeaks()
{
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("S")});
    if (!run.waitForFinished(-1) || run.exitCode() != 0)
        return std::nullopt;
    const QRegularExpressionMatch peaks =
        QRegularExpression(QStringLiteral("peaks: fit-all (\\d+) B, 100 % pan (\\d+) B"))
            .match(QString::fromUtf8(run.readAllStandardOutput()));
    if (!peaks.hasMatch())
        return std::nullopt;
    return std::pair(peaks.captured(1).toDouble(), peaks.captured(2).toDouble());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool shown = QCoreApplication::arguments().value(1) == QLatin1String("S-shown");
    std::optional<std::pair<double, double>> unchanged;
    if (shown) {
        unchanged = unchangedPeaks();
        if (!unchanged) {
            std::printf("the unchanged S could not be measured\n");
            return 1;
        }
    }
    const Workload workload =
        shown ? workloadS() : workloadFromArguments(QCoreApplication::arguments());
    Board board;
    // Making the workload the first time takes memory that the program never would.
    resetPeakResident();
    AnonymousPeak anonymous;
    if (!board.open(workload.project)) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return 1;
    }
    Doc* doc = board.workspace.active();
    if (shown)
        doc->setItems(shownItems(doc->items()));
    // A file that could not be mapped is read into the program's own memory.
    std::printf("%s: the project file is %s\n", qPrintable(workload.name),
                !doc->assets().isEmpty() && isMappedFile(doc->assets().begin()->blob().bytes)
                    ? "mapped"
                    : "read into memory");
    const double fileGiB = QFileInfo(workload.project).size() / double(1 << 30);
    const std::string scenario =
        "5. memory " + workload.name.toStdString() + (shown ? " shown" : "");
    const std::string baseline = format("file %.2f GiB", fileGiB);
    const bool manyItems = workload.name.startsWith(u'H');
    const double goalGiB = manyItems ? fileGiB + 400.0 / 1024 : 1.5;
    std::vector<double> peaks;
    const auto report = [&](const char* when) {
        peaks.push_back(double(anonymous.peak()));
        const double peak = anonymous.peak() / double(1 << 30);
        const double resident = peakResident() / double(1 << 30);
        if (unchanged) {
            const double before = (peaks.size() == 1 ? unchanged->first : unchanged->second);
            const double ratio = double(anonymous.peak()) / before;
            benchRow(scenario, std::string(when) + format(" peak anon %.2f GiB", peak),
                     format("unchanged %.2f GiB", before / double(1 << 30)), ratioText(ratio),
                     "<= 1.1x", ratio <= 1.1);
            return;
        }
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
    std::printf("peaks: fit-all %.0f B, 100 %% pan %.0f B\n", peaks[0], peaks[1]);
    doc->dispose();
    return 0;
}
