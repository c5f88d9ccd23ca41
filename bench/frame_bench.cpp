// Frame times of the board drawing workloads A and S through its real paint code into a
// 1920 x 1080 frame with a warm cache: at fit-all and at 100 %, a scripted pan of 200 frames once
// every visible image shows its final level. Median and 95th percentile, each against filling the
// frame with the board colour, the cheapest possible frame, measured in the same run.
#include "scale_support.h"

#include <QApplication>
#include <QPainter>

#include <cstdio>

namespace {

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
void panWorkload(const Workload& workload, QPointF centre)
{
    Board board;
    if (!board.open(workload.project)) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return;
    }
    Doc* doc = board.workspace.active();
    const double fill = fillMedianMs(board.frame);
    const std::string baseline = format("fill frame %.2f ms", fill);
    for (const bool fitAll : {true, false}) {
        if (fitAll)
            doc->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
        else
            doc->setView({FRAME_SIZE.width() / 2.0 - centre.x(),
                          FRAME_SIZE.height() / 2.0 - centre.y(), 1});
        board.renderUntilFinal();
        std::vector<double> pan;
        const View start = doc->view();
        for (int i = 0; i < 200; ++i) {
            doc->setView({start.x + 4 * (i % 50), start.y + 2 * (i % 50), start.zoom});
            pan.push_back(board.render());
            QCoreApplication::processEvents();
        }
        const Stats s = stats(pan);
        const double goal = fitAll ? 16 : 4;
        const std::string scenario =
            "3. frames " + workload.name.toStdString() + (fitAll ? " fit-all" : " 100 %");
        benchRow(scenario, format("median %.2f ms", s.median), baseline,
                 ratioText(s.median / fill), "none", std::nullopt);
        benchRow(scenario, format("p95 %.2f ms", s.p95), baseline, ratioText(s.p95 / fill),
                 format("<= %.0f ms", goal), s.p95 <= goal);
    }
    doc->dispose();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload a = workloadA();
    const Workload s = workloadS();
    // Where four images of A meet; a part of S with a dozen images.
    panWorkload(a, {4100, 3100});
    panWorkload(s, {3000, 2000});
    return 0;
}
