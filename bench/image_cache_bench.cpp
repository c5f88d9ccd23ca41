// The image cache on large photos: 40 JPEGs of 6000 x 4000 (OLVARENT_BENCH_IMAGES changes the
// count), made in memory at quality 90 from smooth gradients under noise. Prints the time until
// every image shows its level for a 96 x 64 thumbnail from a cold cache, as a ratio to decoding
// the same JPEGs whole one after another with QImageReader, and the peak of decoded pixels while
// every image is shown at full size under a 256 MB budget, once one after another and once all
// together.
#include "model/blob_store.h"
#include "ratio_report.h"
#include "ui/board/image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

namespace {

constexpr int WIDTH = 6000;
constexpr int HEIGHT = 4000;
constexpr qint64 FULL_LEVEL_BYTES = qint64(WIDTH) * HEIGHT * 4;
constexpr qint64 PEAK_BUDGET = qint64(256) << 20;

int imageCount()
{
    const char* count = std::getenv("OLVARENT_BENCH_IMAGES");
    return count ? std::max(1, std::atoi(count)) : 40;
}

// A photo stand-in: two gradients at an angle that differs per image, and noise of a few levels,
// which keeps the JPEG about as large as a camera's.
QByteArray photoJpeg(int index)
{
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    std::uint32_t state = 0x9e3779b9u + std::uint32_t(index) * 7919u;
    const double angle = 0.3 + index * 0.37;
    const double dx = std::cos(angle) / WIDTH, dy = std::sin(angle) / HEIGHT;
    for (int y = 0; y < HEIGHT; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < WIDTH; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int n = int(state & 15) - 8;
            const double t = x * dx + y * dy;
            line[x] = qRgb(std::clamp(int(200 * t + 40) + n, 0, 255),
                           std::clamp(int(120 + 90 * std::sin(6 * t + index)) + n, 0, 255),
                           std::clamp(int(220 - 150 * double(y) / HEIGHT) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// The JPEGs and their display handles, made once before anything is timed.
struct Photos
{
    std::vector<QByteArray> jpegs;
    std::vector<DisplayHandle> handles;

    Photos()
    {
        std::vector<int> indices(imageCount());
        std::iota(indices.begin(), indices.end(), 0);
        jpegs = QtConcurrent::blockingMapped<std::vector<QByteArray>>(indices, photoJpeg);
        for (const QByteArray& jpeg : jpegs)
            handles.push_back(BlobStore::instance().create({jpeg, QStringLiteral("image/jpeg")}));
    }
};

const Photos& photos()
{
    static const Photos p;
    return p;
}

void waitIdle(const ImageCache& cache)
{
    while (cache.pendingJobs() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_FullDecodeOneAfterAnother(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& jpeg : photos().jpegs) {
            QBuffer buffer;
            buffer.setData(jpeg);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QImage image = reader.read();
            if (image.size() != QSize(WIDTH, HEIGHT))
                state.SkipWithError("a photo did not decode");
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}

void BM_ThumbnailLevelsCold(benchmark::State& state)
{
    const QSizeF thumbnail(96, 64);
    for (auto _ : state) {
        ImageCache cache;
        for (const DisplayHandle handle : photos().handles)
            cache.image(handle, thumbnail);
        waitIdle(cache);
        for (const DisplayHandle handle : photos().handles)
            if (!cache.image(handle, thumbnail).final)
                state.SkipWithError("a thumbnail is not ready");
    }
}

// What the last run of BM_FullSizePeak saw, printed after the ratios.
struct Peaks
{
    bool measured = false;
    qint64 oneAfterAnother = 0;
    qint64 allTogether = 0;
    int shownTogether = 0;
};
Peaks lastPeaks;

// Largest decodedBytes() seen while the work runs: at the start and whenever a level became ready,
// the only moment it grows.
qint64 peakWhile(ImageCache& cache, const std::function<void()>& work)
{
    qint64 peak = cache.decodedBytes();
    QObject context;
    QObject::connect(&cache, &ImageCache::imageReady, &context,
                     [&] { peak = std::max(peak, cache.decodedBytes()); });
    work();
    return peak;
}

void BM_FullSizePeak(benchmark::State& state)
{
    const QSizeF full(WIDTH, HEIGHT);
    for (auto _ : state) {
        ImageCache cache(PEAK_BUDGET);
        lastPeaks.oneAfterAnother = peakWhile(cache, [&] {
            for (const DisplayHandle handle : photos().handles) {
                for (ImageCache::Lookup found = cache.image(handle, full);
                     !found.final && !found.failed; found = cache.image(handle, full))
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        });
        // Returning to the event loop ends the burst of lookups that stood for the last paint.
        QCoreApplication::processEvents();
        lastPeaks.allTogether = peakWhile(cache, [&] {
            for (const DisplayHandle handle : photos().handles)
                cache.image(handle, full);
            waitIdle(cache);
        });
        lastPeaks.shownTogether = int(
            std::count_if(photos().handles.begin(), photos().handles.end(),
                          [&](DisplayHandle handle) { return cache.image(handle, full).final; }));
    }
    lastPeaks.measured = true;
    state.counters["peak_MB"] =
        double(std::max(lastPeaks.oneAfterAnother, lastPeaks.allTogether)) / (1 << 20);
}

} // namespace

BENCHMARK(BM_FullDecodeOneAfterAnother)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_ThumbnailLevelsCold)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_FullSizePeak)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    photos();
    std::printf("%zu JPEGs of %d x %d, %.1f MB each on average; %d decoding threads\n",
                photos().jpegs.size(), WIDTH, HEIGHT,
                std::accumulate(photos().jpegs.begin(), photos().jpegs.end(), 0.0,
                                [](double sum, const QByteArray& j) { return sum + j.size(); }) /
                    photos().jpegs.size() / (1 << 20),
                std::max(1, QThread::idealThreadCount()));
    const int status = runAndReportRatios(
        argc, argv, {{"BM_ThumbnailLevelsCold", "BM_FullDecodeOneAfterAnother", 0.25}});

    if (!lastPeaks.measured)
        return status;
    const double mb = 1 << 20;
    const qint64 bound = PEAK_BUDGET + FULL_LEVEL_BYTES;
    std::printf(
        "\nfull size under a %.0f MB budget (bound: budget + one %.0f MB level = %.0f MB)\n",
        PEAK_BUDGET / mb, FULL_LEVEL_BYTES / mb, bound / mb);
    std::printf("  one after another: peak %.0f MB  %s\n", lastPeaks.oneAfterAnother / mb,
                lastPeaks.oneAfterAnother <= bound ? "within" : "OVER");
    std::printf(
        "  all together:      peak %.0f MB  %s  (%d of %zu at full size, the rest refused)\n",
        lastPeaks.allTogether / mb, lastPeaks.allTogether <= bound ? "within" : "OVER",
        lastPeaks.shownTogether, photos().handles.size());
    return status;
}
