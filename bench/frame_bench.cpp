// Frame times of the board showing workloads A and S in a 1920 x 1080 window with a warm cache:
// at fit-all and at 100 %, a scripted pan of 200 frames once every visible image shows its final
// level; H100k, a hundred thousand small items, at fit-all. A frame is timed from the change of the
// view until the window's repaint is done, as the program does it (Qt's backing store; a pan moves
// what is shown and paints what comes into view). Median and 95th percentile, each against filling
// a frame with the board colour, the cheapest possible full frame, measured in the same run.
#include "scale_support.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <cstdio>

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

// `centre` is the point of the board shown in the middle of the frame at 100 %.
void panWorkload(const Workload& workload, QPointF centre, bool atHundredPercent = true)
{
    Board board;
    if (!board.open(workload.project)) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return;
    }
    Doc* doc = board.workspace.active();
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
        const double goal = fitAll ? 16 : 4;
        const std::string scenario =
            "3. frames " + workload.name.toStdString() + (fitAll ? " fit-all" : " 100 %");
        benchRow(scenario, format("median %.2f ms", s.median), baseline, ratioText(s.median / fill),
                 "none", std::nullopt);
        benchRow(scenario, format("p95 %.2f ms", s.p95), baseline, ratioText(s.p95 / fill),
                 format("<= %.0f ms", goal), s.p95 <= goal);
    }
    doc->dispose();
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
    if (chosen("S"))
        panWorkload(workloadS(), {3000, 2000});
    if (chosen("H100k"))
        panWorkload(workloadH100k(), {}, false);
    return 0;
}
