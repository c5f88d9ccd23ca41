// Animated images on the board: 20 GIFs of 500 x 500 pixels and 64 frames each (made here, every
// one its own bytes), at fit-all in the 1920 x 1080 board. After one loop played as a warm-up, the
// process's processor time per second while they play against the same board with animation
// paused, measured in the same run; the frames shown and decoded a second; the memory of the kept
// frames against their budget; frame times of a pan while they play; and the processor time per
// second once the board is scrolled so that none of them shows.
#include "scale_support.h"
#include "support/animated_gif.h"

#include <QApplication>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int IMAGES = 20;
constexpr int FRAMES = 64;
constexpr QSize GIF_SIZE(500, 500);
// Each frame's delay in hundredths of a second: 10 frames a second, as most such images play.
constexpr int DELAY_CS = 10;
constexpr double MEASURED_MS = 5000;

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Processor time of the whole process per wall-clock time while the event loop runs.
double cpuShare()
{
    const double cpuStart = processCpuMs();
    const double start = monotonicMs();
    while (monotonicMs() - start < MEASURED_MS)
        waitForEvents(50);
    return (processCpuMs() - cpuStart) / (monotonicMs() - start);
}

QByteArray animation(int image)
{
    QList<QColor> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(QColor::fromHsv((i + image * 13) % 360, 200, 60 + i * 3 / 4));
    // Rings that move outwards, a colour band per ring: every frame differs everywhere.
    return animated_gif::make(GIF_SIZE, FRAMES, DELAY_CS, palette, [](int frame, int x, int y) {
        const int dx = x - 250;
        const int dy = y - 250;
        return quint8(((dx * dx + dy * dy) / 97 + frame * 4) % 256);
    });
}

// One loop of every animation.
constexpr double LOOP_MS = FRAMES * DELAY_CS * 10.0;

int decodes(Board& board, const QList<Asset>& assets)
{
    int total = 0;
    for (const Asset& asset : assets)
        total += board.view.animations().decodesStarted(board.cache.sharedHandle(asset.url()));
    return total;
}

int shown(Board& board, const QList<Asset>& assets)
{
    int total = 0;
    for (const Asset& asset : assets)
        total += board.view.animations().framesShown(board.cache.sharedHandle(asset.url()));
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Board board;
    Doc* doc = board.workspace.newDoc();
    QList<Asset> assets;
    ItemList items;
    for (int i = 0; i < IMAGES; ++i) {
        const Asset asset = makeAsset({animation(i), QStringLiteral("image/gif")}, GIF_SIZE.width(),
                                      GIF_SIZE.height());
        doc->addAsset(asset);
        assets.append(asset);
        items.append(Item{QStringLiteral("i%1").arg(i), asset.id(), double(i % 5) * 520,
                          double(i / 5) * 520, 500, 500});
    }
    doc->setItems(items);
    doc->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
    PaintCounter counter;
    board.view.installEventFilter(&counter);
    board.view.show();
    board.renderUntilFinal();
    // Until every image is known to be animated and plays.
    const double warm = monotonicMs();
    while (decodes(board, assets) < 2 * IMAGES && monotonicMs() - warm < 10000)
        waitForEvents(20);
    // One whole loop played before measuring: what it decodes is kept for the loops after it.
    const double loop = monotonicMs();
    while (monotonicMs() - loop < LOOP_MS)
        waitForEvents(20);

    const int decodesBefore = decodes(board, assets);
    const int shownBefore = shown(board, assets);
    const double playing = cpuShare();
    const int decoded = decodes(board, assets) - decodesBefore;
    const int stepped = shown(board, assets) - shownBefore;
    const KeptFrames& kept = board.view.animations().kept();
    const qint64 keptBytes = kept.keptBytes();
    // The level of the loops kept (all at the same level here); none when no loop fits.
    QSize keptLevel(0, 0);
    int loopsKept = 0;
    for (const Asset& asset : assets) {
        const quint64 key = board.cache.sharedHandle(asset.url()).key;
        keptLevel = keptLevel.expandedTo(kept.level(key));
        loopsKept += kept.complete(key, kept.level(key)) ? 1 : 0;
    }

    board.workspace.setAnimationPaused(true);
    QCoreApplication::processEvents();
    const double paused = cpuShare();
    board.workspace.setAnimationPaused(false);

    const std::string scenario = "animation 20 GIFs fit-all, after a 6.4 s loop";
    const std::string baseline = format("paused %.4f core", paused);
    benchRow(scenario, format("playing %.3f core", playing), baseline,
             ratioText(paused > 0 ? playing / paused : 0), "<= 0.25 core", playing <= 0.25);
    benchRow(scenario, format("frames %.0f a second", stepped * 1000.0 / MEASURED_MS),
             format("asked %.0f a second", IMAGES * 100.0 / DELAY_CS), "n/a", "none", std::nullopt);
    benchRow(scenario, format("decodes %.1f a second", decoded * 1000.0 / MEASURED_MS),
             format("frames %.0f a second", stepped * 1000.0 / MEASURED_MS),
             ratioText(stepped > 0 ? double(decoded) / stepped : 0), "none", std::nullopt);
    benchRow(scenario + " kept frames",
             format("%.1f MB", keptBytes / 1048576.0) + format(", %.0f loops", double(loopsKept)) +
                 format(" at %.0f px", double(keptLevel.width())),
             format("budget %.0f MB", kept.budget() / 1048576.0),
             ratioText(double(keptBytes) / double(kept.budget())), "<= budget",
             keptBytes <= kept.budget());

    // A pan while they play: from the change of the view until the window has repainted.
    const View start = doc->view();
    std::vector<double> pan;
    for (int i = 1; i <= 200; ++i) {
        const int before = counter.paints;
        const double at = monotonicMs();
        doc->setView({start.x + 4 * (i % 50), start.y + 2 * (i % 50), start.zoom});
        QCoreApplication::sendPostedEvents();
        while (counter.paints == before)
            waitForEvents(5);
        pan.push_back(monotonicMs() - at);
        QCoreApplication::processEvents();
    }
    const Stats s = stats(pan);
    benchRow(scenario + " pan", format("p95 %.2f ms", s.p95), format("median %.2f ms", s.median),
             ratioText(s.p95 / std::max(s.median, 0.01)), "<= 16 ms", s.p95 <= 16);

    // Scrolled far from every image: nothing animated shows.
    doc->setView({start.x + 100000, start.y, start.zoom});
    const double away = monotonicMs();
    while (board.view.animations().running() && monotonicMs() - away < 5000)
        waitForEvents(20);
    const double hidden = cpuShare();
    benchRow(scenario + " scrolled away", format("%.4f core", hidden), baseline,
             ratioText(paused > 0 ? hidden / paused : 0), "<= 0.01 core", hidden <= 0.01);
    doc->dispose();
    return 0;
}
