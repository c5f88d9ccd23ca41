// Frame times of the board view drawing a large board through its real paint code: 1,000 items
// over 200 distinct 6000 x 4000 JPEGs (OLVARENT_BENCH_IMAGES and OLVARENT_BENCH_ITEMS change the
// counts) rendered into a 1920 x 1080 image. Prints, for fit-all and for 100 %, the time until
// every visible image shows its final level from a cold cache, the median and 95th percentile of a
// scripted pan of 200 frames with a warm cache, each as a ratio to filling the frame with the board
// colour (the cheapest possible frame, measured in the same run), and the peak of decoded pixels.
#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int envInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// A photo-like 6000 x 4000 JPEG at quality 90: smooth colour fields with fine noise, distinct per
// index.
QByteArray photo(int index)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 200));
    gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    quint32 seed = 2654435761u * (index + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

struct Stats
{
    double median;
    double p95;
};

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2],
            ms[std::min(ms.size() - 1, size_t(std::ceil(ms.size() * 0.95)) - 1)]};
}

double frameMs(BoardView& board, QImage& frame)
{
    QElapsedTimer timer;
    timer.start();
    board.render(&frame);
    return timer.nsecsElapsed() / 1e6;
}

bool everyVisibleFinal(const Doc& doc, ImageCache& cache, QSize area)
{
    const View& view = doc.view();
    const QRectF visible(QPointF(0, 0), QSizeF(area));
    for (const Item& item : doc.items()) {
        const QRectF box(item.x * view.zoom + view.x, item.y * view.zoom + view.y,
                         item.w * view.zoom, item.h * view.zoom);
        if (!box.intersects(visible))
            continue;
        if (!cache.image(doc.assets().value(item.assetId).url(), box.size()).final)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int images = envInt("OLVARENT_BENCH_IMAGES", 200);
    const int itemCount = envInt("OLVARENT_BENCH_ITEMS", 1000);
    std::printf("generating %d JPEGs of 6000 x 4000...\n", images);
    std::fflush(stdout);
    std::vector<int> indices(images);
    for (int i = 0; i < images; ++i)
        indices[i] = i;
    const QList<QByteArray> jpegs = QtConcurrent::blockingMapped<QList<QByteArray>>(indices, photo);

    FakeBridge host;
    Workspace workspace(host);
    Doc* doc = workspace.newDoc();
    QList<Asset> assets;
    for (const QByteArray& jpeg : jpegs) {
        assets.append(makeAsset({jpeg, QStringLiteral("image/jpeg")}, 6000, 4000));
        doc->addAsset(assets.last());
    }
    ItemList items;
    const int columns = int(std::ceil(std::sqrt(itemCount * 1.5)));
    for (int i = 0; i < itemCount; ++i) {
        items.append(Item{QString::number(i), assets[i % images].id(), (i % columns) * 650.0,
                          (i / columns) * 450.0, 600, 400});
    }
    doc->setItems(items);

    const QSize area(1920, 1080);
    ImageCache cache;
    BoardView board(workspace, cache);
    board.resize(area);
    board.setDoc(doc);
    QImage frame(area, QImage::Format_ARGB32_Premultiplied);

    // The cheapest frame: the board colour over the whole area.
    std::vector<double> fills;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(0x3c, 0x3c, 0x3c));
        painter.end();
        fills.push_back(timer.nsecsElapsed() / 1e6);
    }
    const Stats fill = stats(fills);

    qint64 peak = 0;
    std::printf("\n%-9s %14s %12s %12s %10s %10s %14s\n", "view", "cold final ms", "median ms",
                "p95 ms", "median/fill", "p95/fill", "peak decoded MB");
    for (const bool fitAll : {true, false}) {
        if (fitAll)
            doc->fit({area.width(), area.height()});
        else
            doc->setView({area.width() / 2.0 - 3000, area.height() / 2.0 - 2000, 1});
        QElapsedTimer cold;
        cold.start();
        while (true) {
            frameMs(board, frame);
            peak = std::max(peak, cache.decodedBytes());
            if (everyVisibleFinal(*doc, cache, area))
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const double coldMs = cold.nsecsElapsed() / 1e6;

        std::vector<double> pan;
        const View start = doc->view();
        for (int i = 0; i < 200; ++i) {
            doc->setView({start.x + 4 * (i % 50), start.y + 2 * (i % 50), start.zoom});
            pan.push_back(frameMs(board, frame));
            QCoreApplication::processEvents();
            peak = std::max(peak, cache.decodedBytes());
        }
        const Stats s = stats(pan);
        std::printf("%-9s %14.0f %12.2f %12.2f %9.1fx %9.1fx %14.0f\n",
                    fitAll ? "fit-all" : "100 %", coldMs, s.median, s.p95, s.median / fill.median,
                    s.p95 / fill.median, peak / 1048576.0);
    }
    std::printf(
        "\nfill frame median %.3f ms; cache budget %lld MB; goals: p95 <= 16 ms at fit-all, "
        "<= 4 ms at 100 %%, peak within the budget\n",
        fill.median, cache.budget() / 1048576);
    doc->dispose();
    return 0;
}
