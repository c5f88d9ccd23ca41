// Recovery copies kept while the user works, with a RecoveryKeeper on a fresh recovery folder and
// the board shown and painting as the program does. Workload S opened through the workspace, then
// one item nudged: the bytes the recovery store wrote for that change against the project file's
// size (what a save writes), the longest time the event loop did not run until the copy was
// durable (and that after the edit reached the project) against the same figure while idle, and
// the time from the change until the copy was durable against saving S (snapshot, encoding and the
// host's write_file to a file of its own). Then workload A's 100 JPEGs imported into a new project:
// the bytes written until its copy was durable against the images' bytes, and the longest stall
// meanwhile.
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

#include <cstdio>
#include <optional>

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

    // Whether the copy on disk holds the project's header as a save would write it now.
    bool holds(const Doc& doc) const
    {
        QDirIterator records(folder.path() + QStringLiteral("/sessions"),
                             {doc.id() + QStringLiteral(".record")}, QDir::Files,
                             QDirIterator::Subdirectories);
        if (!records.hasNext())
            return false;
        try {
            const RecoveryRecord record = decodeRecord(readWhole(records.next()));
            return record.sources.size() == doc.assets().size() &&
                   record.projectHeader == encodeProjectParts(snapshotProject(doc)).first();
        } catch (const std::exception&) {
            return false;
        }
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
    benchRow(scenario, stallText(nudge), format("idle %.1f ms", idle),
             ratioText(nudge.stallMs / idle), "<= 16 ms", nudge.stallMs <= 16);
    benchRow(scenario, format("durable after %.2f s", nudge.durableMs / 1e3),
             format("save of S %.2f s", saveMs / 1e3), ratioText(nudge.durableMs / saveMs),
             "<= 0.5 s", nudge.durableMs <= 500);
    doc->dispose();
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
    return nudgeS(s) && importA(a) ? 0 : 1;
}
