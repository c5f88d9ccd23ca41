// Frame times of the board showing workloads A and S in a 1920 x 1080 window with a warm cache:
// at fit-all and at 100 %, a scripted pan of 200 frames once every visible image shows its final
// level; H100k, a hundred thousand small items, at fit-all. A frame is timed from the change of the
// view until the window's repaint is done, as the program does it (Qt's backing store; a pan moves
// what is shown and paints what comes into view). Median and 95th percentile, each against filling
// a frame with the board colour, the cheapest possible full frame, measured in the same run. S is
// then shown changed (shown_items.h: turned, mirrored, cropped, faded, half in grey), its 95th
// percentiles against those of the unchanged S of the same run.
#include "scale_support.h"
#include "shown_items.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <cstdio>
#include <optional>

namespace {

// Milliseconds from setting the view until the window has repainted.
double showMs(Board& board, const PaintCounter& counter, const View& view)
{
    const int before = counter.paints;
    const double start = monotonicMs();
    board.workspace.active()->setView(view);
    QCoreApplication::sendPostedEvents();
    while (counter.paints == before)
        waitForEvents(5);
    return monotonicMs() - start;
}

double fillMedianMs(QImage& frame)
{
    std::vector<double> fills;
    for (int i = 0; i < 200; ++i) {
        const double start = monotonicMs();
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(0x3c, 0x3c, 0x3c));
        painter.end();
        fills.push_back(monotonicMs() - start);
    }
    return median(fills);
}

// The 95th percentiles of a workload's pan at fit-all and at 100 %.
struct PanTimes
{
    double fitAll = -1;
    double hundredPercent = -1;
};

// `centre` is the point of the board shown in the middle of the frame at 100 %. With `unchanged`,
// the times of the same workload as it is, its items are shown changed and their 95th percentiles
// are put against those.
PanTimes panWorkload(const Workload& workload, QPointF centre, bool atHundredPercent = true,
                     std::optional<PanTimes> unchanged = std::nullopt)
{
    PanTimes times;
    Board board;
    if (!board.open(workload.project)) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return times;
    }
    Doc* doc = board.workspace.active();
    if (unchanged)
        doc->setItems(shownItems(doc->items()));
    const double fill = fillMedianMs(board.frame);
    PaintCounter counter;
    board.view.installEventFilter(&counter);
    board.view.show();
    const std::string baseline = format("fill frame %.2f ms", fill);
    for (const bool fitAll : {true, false}) {
        if (!fitAll && !atHundredPercent)
            break;
        if (fitAll)
            doc->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
        else
            doc->setView(
                {FRAME_SIZE.width() / 2.0 - centre.x(), FRAME_SIZE.height() / 2.0 - centre.y(), 1});
        board.renderUntilFinal();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        std::vector<double> pan;
        const View start = doc->view();
        // Four sweeps over 196 x 98 pixels and back; every frame moves the view.
        for (int i = 1; i <= 200; ++i) {
            pan.push_back(showMs(board, counter,
                                 {start.x + 4 * (i % 50), start.y + 2 * (i % 50), start.zoom}));
            QCoreApplication::processEvents();
        }
        const Stats s = stats(pan);
        (fitAll ? times.fitAll : times.hundredPercent) = s.p95;
        const std::string scenario = "3. frames " + workload.name.toStdString() +
                                     (unchanged ? " shown" : "") + (fitAll ? " fit-all" : " 100 %");
        if (unchanged) {
            const double before = fitAll ? unchanged->fitAll : unchanged->hundredPercent;
            const double ratio = s.p95 / before;
            benchRow(scenario, format("p95 %.2f ms", s.p95),
                     format("unchanged p95 %.2f ms", before), ratioText(ratio), "<= 1.5x, < 16 ms",
                     ratio <= 1.5 && s.p95 < 16);
            continue;
        }
        const double goal = fitAll ? 16 : 4;
        benchRow(scenario, format("median %.2f ms", s.median), baseline, ratioText(s.median / fill),
                 "none", std::nullopt);
        benchRow(scenario, format("p95 %.2f ms", s.p95), baseline, ratioText(s.p95 / fill),
                 format("<= %.0f ms", goal), s.p95 <= goal);
    }
    doc->dispose();
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // One workload named on the command line alone, else all of them.
    const QStringList arguments = QCoreApplication::arguments();
    const auto chosen = [&](const char* name) {
        return arguments.size() < 2 || arguments[1] == QLatin1String(name);
    };
    // Where four images of A meet; a part of S with a dozen images.
    if (chosen("A"))
        panWorkload(workloadA(), {4100, 3100});
    if (chosen("S")) {
        const PanTimes unchanged = panWorkload(workloadS(), {3000, 2000});
        panWorkload(workloadS(), {3000, 2000}, true, unchanged);
    }
    if (chosen("H100k"))
        panWorkload(workloadH100k(), {}, false);
    return 0;
}
