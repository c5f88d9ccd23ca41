// Recovery copies kept while the user works, with a RecoveryKeeper on a fresh recovery folder and
// the board shown and painting as the program does. First what a keeper costs a project that is
// only looked at: workload S opened without a keeper and with one, twice each in turns, each until
// its visible images are final and the process has gone quiet, timed and counted in processor time
// and bytes read (by read calls, and from the disk). Then S opened through the workspace and one
// item nudged: the bytes the recovery store wrote for that change against the project file's size
// (what a save writes), the longest time the event loop did not run until the copy was durable (and
// that after the edit reached the project) against the same figure while idle, the time from the
// change until the copy was durable against saving S (snapshot, encoding and the host's write_file
// to a file of its own), and the bytes written when the digests of S's images follow. Then workload
// A's 100 JPEGs imported into a new project: the bytes written until its copy was durable against
// the images' bytes, and the longest stall meanwhile.
#include "project/project_file.h"
#include "recovery/recovery_keeper.h"
#include "recovery/recovery_record.h"
#include "scale_support.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sys/resource.h>

namespace {

// A keeper on a recovery folder of its own, and what its last durable update told.
struct Kept
{
    explicit Kept(Workspace& workspace) : keeper(workspace, folder.path())
    {
        QObject::connect(&keeper, &RecoveryKeeper::updated, &keeper, [this](qint64 bytes) {
            written = bytes;
            durableAt = monotonicMs();
            ++updates;
        });
    }

    // The record on disk, or nothing when there is none or it cannot be read.
    std::optional<RecoveryRecord> record(const Doc& doc) const
    {
        QDirIterator records(folder.path() + QStringLiteral("/sessions"),
                             {doc.id() + QStringLiteral(".record")}, QDir::Files,
                             QDirIterator::Subdirectories);
        if (!records.hasNext())
            return std::nullopt;
        try {
            return decodeRecord(readWhole(records.next()));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Whether the copy on disk holds the digest of every image it refers to in the saved file.
    bool digested(const Doc& doc) const
    {
        const std::optional<RecoveryRecord> read = record(doc);
        return read && std::all_of(read->sources.cbegin(), read->sources.cend(),
                                   [](const ImageSource& source) {
                                       return !source.storeKey.isEmpty() || source.length == 0 ||
                                              !source.fileDigest.isEmpty();
                                   });
    }

    // Whether the copy on disk holds the project's header as a save would write it now.
    bool holds(const Doc& doc) const
    {
        const std::optional<RecoveryRecord> read = record(doc);
        return read && read->sources.size() == doc.assets().size() &&
               read->projectHeader == encodeProjectParts(snapshotProject(doc)).first();
    }

    QTemporaryDir folder;
    RecoveryKeeper keeper;
    qint64 written = 0;
    double durableAt = 0;
    int updates = 0;
};

// A keeper that fails shows a notice and writes nothing: a minute without a durable update is
// a failure, never a figure.
constexpr double DURABLE_LIMIT_MS = 60000;

struct Measured
{
    // The longest gap from the change until the copy was durable, and the longest after the edit
    // reached the project, while the keeper waits and writes: an import decodes first.
    double stallMs = 0;
    double writingStallMs = 0;
    double durableMs = 0;
    qint64 bytes = 0;
};

// Runs `change` from the event loop and measures until the keeper's next durable update;
// `inProject` tells when the change has reached the project.
std::optional<Measured> untilDurable(Kept& kept, const std::function<void()>& change,
                                     const std::function<bool()>& inProject)
{
    const int seen = kept.updates;
    const qint64 before = kept.written;
    double changedAt = monotonicMs();
    bool started = false;
    QTimer::singleShot(0, [&] {
        changedAt = monotonicMs();
        change();
        started = true;
    });
    const auto late = [&] { return monotonicMs() - changedAt > DURABLE_LIMIT_MS; };
    const double changing = longestGapMs([&] { return (started && inProject()) || late(); });
    const double writing = longestGapMs([&] { return kept.updates > seen || late(); });
    if (kept.updates == seen) {
        std::printf("no recovery copy was written within %.0f s\n", DURABLE_LIMIT_MS / 1e3);
        return std::nullopt;
    }
    return Measured{std::max(changing, writing), writing, kept.durableAt - changedAt,
                    kept.written - before};
}

std::string stallText(const Measured& measured)
{
    return format("longest stall %.1f ms", measured.stallMs) +
           format(" (%.1f ms after the edit)", measured.writingStallMs);
}

// The longest gap while the program idles for a second, once what a change before left to do (a
// repaint) has been done.
double idleGapMs()
{
    QCoreApplication::processEvents();
    const double start = monotonicMs();
    return longestGapMs([&] { return monotonicMs() - start > 1000; });
}

bool nudgeS(const Workload& workload)
{
    Board board;
    board.view.show();
    Kept kept(board.workspace);
    if (!board.open(workload.project)) {
        std::printf("workload S could not be opened\n");
        return false;
    }
    while (!board.everyVisibleFinal() || board.cache.pendingJobs())
        waitForEvents(50);
    Doc* doc = board.workspace.active();
    doc->select({doc->items().first().id});
    const double idle = idleGapMs();

    const std::optional<Measured> nudged = untilDurable(
        kept, [doc] { doc->nudgeSelected(1, 0); }, [] { return true; });
    if (!nudged)
        return false;
    const Measured& nudge = *nudged;
    if (!kept.holds(*doc))
        std::printf("the copy on disk does not hold the nudge\n");
    // The digests of the saved file's images that the copy refers to follow in the background,
    // once for the project.
    const qint64 nudgeWritten = kept.written;
    const double durableAt = kept.durableAt;
    while (!kept.digested(*doc) && monotonicMs() - durableAt < DURABLE_LIMIT_MS)
        waitForEvents(50);
    const double digestedMs = monotonicMs() - durableAt;
    const qint64 digestBytes = kept.written - nudgeWritten;
    std::printf("digests in the copy %.2f s after it was durable, %lld bytes more written\n",
                digestedMs / 1e3, digestBytes);

    const QString saved = workload.project + QStringLiteral(".saved");
    const double saveStart = monotonicMs();
    QCoro::Task<> writing =
        board.host.bridge.writeFile(saved, encodeProjectParts(snapshotProject(*doc)));
    while (!writing.isReady())
        waitForEvents(50);
    const double saveMs = monotonicMs() - saveStart;
    QFile::remove(saved);
    const double fileBytes = QFileInfo(workload.project).size();
    std::printf("nudge on S: %lld bytes in %.2f s; a save writes %.0f MB in %.2f s\n", nudge.bytes,
                nudge.durableMs / 1e3, fileBytes / 1e6, saveMs / 1e3);

    const std::string scenario = "8. recovery S nudge";
    benchRow(scenario, format("written %.3f MB", nudge.bytes / 1e6),
             format("project file %.0f MB", fileBytes / 1e6),
             format("%.5fx", nudge.bytes / fileBytes), "<= 1 MB", nudge.bytes <= 1'000'000);
    benchRow(scenario, format("digests then %.3f MB", digestBytes / 1e6),
             format("project file %.0f MB", fileBytes / 1e6),
             format("%.5fx", digestBytes / fileBytes), "<= 1 MB", digestBytes <= 1'000'000);
    benchRow(scenario, stallText(nudge), format("idle %.1f ms", idle),
             ratioText(nudge.stallMs / idle), "<= 16 ms", nudge.stallMs <= 16);
    benchRow(scenario, format("durable after %.2f s", nudge.durableMs / 1e3),
             format("save of S %.2f s", saveMs / 1e3), ratioText(nudge.durableMs / saveMs),
             "<= 0.5 s", nudge.durableMs <= 500);
    doc->dispose();
    return true;
}

// The processor time of the whole process so far, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The bytes the process has read so far: by read calls (from the page cache or not), and those
// its reads and mapped pages took from the disk.
std::pair<double, double> bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    double value = 0;
    double calls = 0;
    double disk = 0;
    while (io >> name >> value) {
        if (name == "rchar:")
            calls = value;
        else if (name == "read_bytes:")
            disk = value;
    }
    return {calls, disk};
}

struct OpenCost
{
    double finalSeconds = 0;
    double cpuSeconds = 0;
    double readBytes = 0;
    double diskBytes = 0;
};

// Opens the workload, with a keeper or not, and counts until its visible images are final and the
// process has used less than a tenth of a core for half a second (at most a minute).
std::optional<OpenCost> openCost(const Workload& workload, bool keep)
{
    Board board;
    board.view.show();
    std::optional<Kept> kept;
    if (keep)
        kept.emplace(board.workspace);
    const double cpuStart = cpuSeconds();
    const auto [readStart, diskStart] = bytesRead();
    const double start = monotonicMs();
    if (!board.open(workload.project)) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return std::nullopt;
    }
    while (!board.everyVisibleFinal() || board.cache.pendingJobs())
        waitForEvents(50);
    OpenCost cost;
    cost.finalSeconds = (monotonicMs() - start) / 1e3;
    for (double windowCpu = cpuSeconds(); monotonicMs() - start < 60000;) {
        const double windowStart = monotonicMs();
        while (monotonicMs() - windowStart < 500)
            waitForEvents(50);
        const double now = cpuSeconds();
        if (now - windowCpu < 0.05)
            break;
        windowCpu = now;
    }
    cost.cpuSeconds = cpuSeconds() - cpuStart;
    const auto [readEnd, diskEnd] = bytesRead();
    cost.readBytes = readEnd - readStart;
    cost.diskBytes = diskEnd - diskStart;
    board.workspace.active()->dispose();
    return cost;
}

bool openS(const Workload& workload)
{
    // Each way twice, in turns, and the least of each figure: other programs on the machine make
    // one open slower now and then, never faster.
    std::optional<OpenCost> bare;
    std::optional<OpenCost> kept;
    for (int round = 0; round < 4; ++round) {
        const std::optional<OpenCost> cost = openCost(workload, round % 2 == 1);
        if (!cost)
            return false;
        std::optional<OpenCost>& least = round % 2 == 1 ? kept : bare;
        if (!least) {
            least = cost;
            continue;
        }
        least->finalSeconds = std::min(least->finalSeconds, cost->finalSeconds);
        least->cpuSeconds = std::min(least->cpuSeconds, cost->cpuSeconds);
        least->readBytes = std::min(least->readBytes, cost->readBytes);
        least->diskBytes = std::min(least->diskBytes, cost->diskBytes);
    }
    for (const auto& [name, cost] : {std::pair{"without", *bare}, std::pair{"with", *kept}}) {
        std::printf("S opened %s a keeper: final after %.2f s, %.2f s of processor, %.0f MB read "
                    "(%.0f MB from the disk)\n",
                    name, cost.finalSeconds, cost.cpuSeconds, cost.readBytes / 1e6,
                    cost.diskBytes / 1e6);
    }
    const std::string scenario = "8. recovery S open";
    benchRow(scenario, format("final after %.2f s", kept->finalSeconds),
             format("no keeper %.2f s", bare->finalSeconds),
             ratioText(kept->finalSeconds / bare->finalSeconds), "<= 1.1x",
             kept->finalSeconds <= 1.1 * bare->finalSeconds);
    benchRow(scenario, format("processor %.2f s", kept->cpuSeconds),
             format("no keeper %.2f s", bare->cpuSeconds),
             ratioText(kept->cpuSeconds / bare->cpuSeconds), "<= 1.05x",
             kept->cpuSeconds <= 1.05 * bare->cpuSeconds);
    const double extraRead = kept->readBytes - bare->readBytes;
    const double fileBytes = QFileInfo(workload.project).size();
    benchRow(scenario, format("read %.1f MB more", extraRead / 1e6),
             format("project file %.0f MB", fileBytes / 1e6),
             format("%.5fx", extraRead / fileBytes), "<= 1 MB", extraRead <= 1'000'000);
    return true;
}

bool importA(const Workload& workload)
{
    QList<Blob> blobs;
    double imageBytes = 0;
    for (const QString& path : workload.images) {
        blobs.append(Blob{readWhole(path), QStringLiteral("image/jpeg")});
        imageBytes += blobs.last().bytes.size();
    }
    Board board;
    board.view.show();
    Kept kept(board.workspace);
    Doc* doc = board.workspace.newDoc();
    const double idle = idleGapMs();

    std::optional<QCoro::Task<>> importing;
    const std::optional<Measured> imported = untilDurable(
        kept, [&] { importing.emplace(board.workspace.addImages(blobs, std::nullopt)); },
        [&] { return importing->isReady(); });
    if (!imported)
        return false;
    const Measured& import = *imported;
    if (doc->items().size() != blobs.size() || !kept.holds(*doc))
        std::printf("the copy on disk does not hold the imported images\n");
    std::printf("import of A: %.0f MB written, durable after %.2f s\n", import.bytes / 1e6,
                import.durableMs / 1e3);

    const std::string scenario = "8. recovery A import";
    const double ratio = import.bytes / imageBytes;
    benchRow(scenario, format("written %.0f MB", import.bytes / 1e6),
             format("images %.0f MB", imageBytes / 1e6), ratioText(ratio), "<= 1.05x",
             ratio <= 1.05);
    benchRow(scenario, stallText(import), format("idle %.1f ms", idle),
             ratioText(import.stallMs / idle), "<= 50 ms", import.stallMs <= 50);
    doc->dispose();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload a = workloadA();
    const Workload s = workloadS();
    return openS(s) && nudgeS(s) && importA(a) ? 0 : 1;
}
