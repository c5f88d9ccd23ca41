// Project file throughput on a large generated project (default 2 GB in 200 images; set
// OLVARENT_BENCH_MB for another total): encoding and decoding against copying the same bytes with
// memcpy, and the host's write_file against a plain write and fsync of the same bytes.
#include "host/command_channel.h"
#include "host/file_commands.h"
#include "model/doc.h"
#include "model/ids.h"
#include "project/project_file.h"
#include "ratio_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kImages = 200;

qsizetype totalBytes()
{
    const char* mb = std::getenv("OLVARENT_BENCH_MB");
    // The value is widened to qsizetype before multiplying: the default of 2048 comes to
    // 2147483648, one more than an int holds.
    return qsizetype(mb ? std::atoll(mb) : 2048) * 1024 * 1024;
}

// The generated project, built once: 200 images of equal size on a grid, and its encoded file.
struct Fixture
{
    Doc doc{QStringLiteral("Bench")};
    ProjectSnapshot snapshot;
    QByteArray file;
    // Made under the working directory, so that is the disk the write benchmarks measure. It is
    // removed with its files when the fixture is destroyed at exit.
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/olvarent-bench-XXXXXX")};

    Fixture()
    {
        // Rounded down: the default 2147483648 / 200 gives 10737418 bytes an image, 48 bytes short
        // of the total.
        const qsizetype each = totalBytes() / kImages;
        ItemList items;
        for (int i = 0; i < kImages; ++i) {
            // A fill byte per image makes their contents differ. They are not real JPEG data, so
            // the pixel size has to be stated here.
            QByteArray bytes(each, char(i));
            const Asset asset = makeAsset({bytes, QStringLiteral("image/jpeg")}, 4000, 3000);
            doc.addAsset(asset);
            // Twenty to a row with gaps of 100: image 45 lands in column 5 of row 2, at 20500,
            // 6200.
            items.append(
                Item{newId(), asset.id(), (i % 20) * 4100.0, (i / 20) * 3100.0, 4000, 3000});
        }
        doc.setItems(items);
        snapshot = snapshotProject(doc);
        file = encodeProject(snapshot);
    }
};

Fixture& fixture()
{
    // Built by the first call and shared by the benchmarks, which must leave it unchanged so that
    // they all time the same bytes.
    static Fixture f;
    return f;
}

// The copy that any writer of the file must make: every image's bytes into one new buffer.
void BM_MemcpyIntoNewBuffer(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        // Allocated anew in each iteration, so getting fresh memory counts in the figure, as it
        // does for an encoder that returns a new buffer. It has room for the whole file, though
        // only the images are copied.
        QByteArray copy(f.file.size(), Qt::Uninitialized);
        char* at = copy.data();
        for (const Asset& asset : f.snapshot.assets) {
            std::memcpy(at, asset.blob().bytes.constData(), asset.blob().bytes.size());
            at += asset.blob().bytes.size();
        }
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * f.file.size());
}

// The buffer is allocated and zeroed before the loop, so its pages are already in place and the
// copy alone is timed. No goal uses this figure; beside the one above it shows what fresh memory
// costs.
void BM_MemcpyIntoWarmBuffer(benchmark::State& state)
{
    const QByteArray& source = fixture().file;
    QByteArray copy(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), source.constData(), source.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_EncodeProject(benchmark::State& state)
{
    for (auto _ : state) {
        // The snapshot is taken once in the fixture, so its cost is not in this figure, while
        // freeing the encoded file at the end of each iteration is.
        const QByteArray file = encodeProject(fixture().snapshot);
        benchmark::DoNotOptimize(file.constData());
    }
    state.SetBytesProcessed(state.iterations() * fixture().file.size());
}

void BM_DecodeProject(benchmark::State& state)
{
    for (auto _ : state) {
        const auto doc = decodeProject(fixture().file, QStringLiteral("Bench"));
        benchmark::DoNotOptimize(doc->items().size());
        // Disposed of within the iteration, so the figure covers taking the document down as well
        // as building it.
        doc->dispose();
    }
    state.SetBytesProcessed(state.iterations() * fixture().file.size());
}

void BM_WriteAndFsync(benchmark::State& state)
{
    const QByteArray& bytes = fixture().file;
    const QByteArray path = fixture().dir.filePath(QStringLiteral("plain.olvarent")).toUtf8();
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        qsizetype done = 0;
        while (fd >= 0 && done < bytes.size()) {
            // One write may take fewer bytes than asked: Linux stops at 2147479552 a call, so the
            // default project needs at least two. An error or no progress ends the loop with done
            // short of the size.
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        // The order matters: fsync runs only on an open file that was written whole, and a failure
        // at any stage discards the figure.
        if (fd < 0 || done != bytes.size() || ::fsync(fd) != 0) {
            state.SkipWithError("plain write failed");
            break;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_WriteFileCommand(benchmark::State& state)
{
    CommandChannel channel;
    registerFileCommands(channel, {});
    // The path travels as a header value, so it is percent-encoded; the characters listed stay as
    // they are, which matches JavaScript's encodeURIComponent.
    const QByteArray path =
        QUrl::toPercentEncoding(fixture().dir.filePath(QStringLiteral("board.olvarent")), "!~*'()");
    for (auto _ : state) {
        const CommandReply reply =
            channel.call({QStringLiteral("write_file"), fixture().file, {{"x-path", path}}})
                .result();
        // A refused write comes back as a value in the reply. Without this check it would be timed
        // as if the file had been written.
        if (std::holds_alternative<CommandRejection>(reply.value)) {
            state.SkipWithError(
                std::get<CommandRejection>(reply.value).message.toStdString().c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * fixture().file.size());
}

} // namespace

// Each of the five repetitions runs for at least a second, and the reporter keeps their median.
// Real time is used because CPU time would leave out waiting and work on other threads.
BENCHMARK(BM_MemcpyIntoNewBuffer)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_MemcpyIntoWarmBuffer)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_EncodeProject)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_DecodeProject)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1)
    ->Repetitions(5)
    ->UseRealTime();
// Disk writes are repeated and compared by their medians: a flush on a shared machine now and then
// takes several times as long as the rest.
BENCHMARK(BM_WriteAndFsync)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();
// Kept at the same iterations and repetitions as the plain write, so that the ratio compares two
// medians of seven single writes.
BENCHMARK(BM_WriteFileCommand)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fixture(); // generated before anything is timed
    // Each goal is figure, baseline and highest ratio: if the copy takes 0.8 s, encoding may take
    // 1.2 s and decoding 0.8 s. The names must match the benchmark functions exactly.
    return runAndReportRatios(argc, argv,
                              {{"BM_EncodeProject", "BM_MemcpyIntoNewBuffer", 1.5},
                               {"BM_DecodeProject", "BM_MemcpyIntoNewBuffer", 1.0},
                               {"BM_WriteFileCommand", "BM_WriteAndFsync", 1.3}});
}
