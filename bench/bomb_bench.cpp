// Hostile projects, small files whose images state huge sizes: the bombs of every format the
// program opens (tests/support/image_bombs.h), 40 records over each; a project of 10,000 records
// over one small JPEG; and a corpus of mutated seed projects (fuzz/corpus). For each file,
// `olvarent-tool thumbnail -s 256` (the executable, as a file manager runs it) with
// OLVARENT_WORKERS at 1 and at 16: its peak resident memory and its time, against the same
// command on an honest one-image project measured in the same run (goals: under 512 MB and 2 s).
// Then the window's board (the workspace's open path, the board view and its image cache) on the
// same files, each in a process of its own, until every visible image is final: its peak resident
// memory against the caches' budgets plus 0.5 GB, the 10,000 records also with both budgets set
// small. `olvarent_bomb_bench window FILE` is that child.
#include "scale_support.h"
#include "support/image_bombs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double TOOL_MEMORY_GOAL = 512.0 * (1 << 20);
constexpr double TOOL_SECONDS_GOAL = 2;
constexpr qint64 WINDOW_MARGIN = qint64(512) << 20;

struct Run
{
    double seconds = 0;
    double peakBytes = 0;
    int status = -1;
};

// Runs a program with the environment changed as given, and measures it by the system's own
// account of the child (its peak resident set).
Run measured(const QString& program, const QStringList& arguments,
             const QList<std::pair<QByteArray, QByteArray>>& environment)
{
    std::vector<QByteArray> argv{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        argv.push_back(argument.toLocal8Bit());
    std::vector<char*> pointers;
    for (QByteArray& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const double start = monotonicMs();
    const pid_t child = fork();
    if (child == 0) {
        // What the tool says about each file is not the figure.
        if (std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        for (const auto& [name, value] : environment)
            setenv(name.constData(), value.constData(), 1);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("cannot run " + program.toStdString());
    Run run;
    run.seconds = (monotonicMs() - start) / 1e3;
    run.peakBytes = double(usage.ru_maxrss) * 1024;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string megabytes(double bytes)
{
    return format("%.0f MB", bytes / (1 << 20));
}

QString write(const QDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// Seeded mutations of each seed project: bytes flipped, numbers made huge, the file cut short.
QList<QByteArray> mutatedCorpus(int perSeed)
{
    QList<QByteArray> corpus;
    QRandomGenerator random(20270102);
    const QDir seeds(QStringLiteral(OLVARENT_SOURCE_DIR "/fuzz/corpus"));
    for (const QString& name : seeds.entryList(QDir::Files, QDir::Name)) {
        const QByteArray seed = readWhole(seeds.filePath(name));
        for (int i = 0; i < perSeed && !seed.isEmpty(); ++i) {
            QByteArray mutated = seed;
            const int kind = i % 3;
            const qsizetype at = qsizetype(random.bounded(quint32(mutated.size())));
            if (kind == 0) {
                for (int n = 0; n < 4; ++n)
                    mutated[random.bounded(quint32(mutated.size()))] = char(random.bounded(256));
            } else if (kind == 1) {
                const QByteArray huge = QByteArray::number(random.bounded(1u << 30) + 65536);
                mutated.replace(at, std::min<qsizetype>(huge.size(), mutated.size() - at), huge);
            } else {
                mutated.truncate(std::max<qsizetype>(16, at));
            }
            corpus.append(mutated);
        }
    }
    return corpus;
}

// The child: the window's board on one file until every visible image is final; prints its peak.
int windowChild(const QString& path)
{
    Board board;
    if (board.open(path)) {
        // Every item at once, then the first ones at their full size.
        for (const bool fit : {true, false}) {
            if (fit)
                board.workspace.active()->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
            else
                board.workspace.active()->setView(View{0, 0, 1});
            board.renderUntilFinal();
            while (board.cache.pendingJobs() > 0)
                waitForEvents(20);
            board.render();
        }
    }
    std::printf("%lld %lld %lld\n", static_cast<long long>(peakResident()),
                static_cast<long long>(board.cache.budget()),
                static_cast<long long>(board.cache.smallBudget()));
    return 0;
}

struct Window
{
    double peakBytes = -1;
    double budgets = 0;
};

Window windowRun(const QString& self, const QString& path, const QByteArray& workers,
                 const QList<std::pair<QByteArray, QByteArray>>& budgets = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OLVARENT_WORKERS"), QString::fromLatin1(workers));
    for (const auto& [name, value] : budgets)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    child.setProcessEnvironment(environment);
    child.start(self, {QStringLiteral("window"), path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        throw std::runtime_error("the window's run failed on " + path.toStdString());
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3)
        throw std::runtime_error("the window's run printed no figures");
    return {figures[0].toDouble(), figures[1].toDouble() + figures[2].toDouble()};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("window"))
        return windowChild(arguments[2]);

    QTemporaryDir dir;
    const QDir folder(dir.path());
    QList<std::pair<std::string, QString>> files;
    QFile avif(QStringLiteral(OLVARENT_SOURCE_DIR "/tests/workspace/fixtures/avif_alpha.avif"));
    if (!avif.open(QIODevice::ReadOnly))
        throw std::runtime_error("the AVIF fixture is missing");
    for (const bombs::Bomb& bomb : bombs::everyBomb(avif.readAll())) {
        files.append({bomb.name, write(folder, QString::fromLatin1(bomb.name) + ".olvarent",
                                       bombs::sharedBytesProject(bomb, 40))});
    }
    // A photo's size in few bytes, as a flat one compresses.
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 60));
    const bombs::Bomb jpeg{"jpeg", QStringLiteral("image/jpeg"), encodeImage(photo, "jpeg").bytes};
    const QString tenThousand =
        write(folder, "records-10000.olvarent", bombs::sharedBytesProject(jpeg, 10000));
    files.append({"10,000 records over one JPEG", tenThousand});
    const QList<QByteArray> corpus = mutatedCorpus(40);
    QStringList corpusFiles;
    for (qsizetype i = 0; i < corpus.size(); ++i)
        corpusFiles.append(write(folder, QStringLiteral("mutated-%1.olvarent").arg(i), corpus[i]));
    const QString honest = write(folder, "honest.olvarent", bombs::sharedBytesProject(jpeg, 1));

    const QString tool = QStringLiteral(OLVARENT_TOOL);
    const QString out = folder.filePath(QStringLiteral("thumbnail.png"));
    const QString self = QCoreApplication::applicationFilePath();
    for (const QByteArray& workers : {QByteArray("1"), QByteArray("16")}) {
        const QList<std::pair<QByteArray, QByteArray>> environment{
            {"OLVARENT_WORKERS", workers}, {"QT_QPA_PLATFORM", "offscreen"}};
        const QStringList thumbnail{QStringLiteral("thumbnail"), QStringLiteral("-s"),
                                    QStringLiteral("256")};
        const Run baseline = measured(tool, thumbnail + QStringList{honest, out}, environment);
        const std::string scenario = "bombs tool, " + workers.toStdString() + " worker(s)";
        const std::string memoryBase = "honest project " + megabytes(baseline.peakBytes);
        const std::string timeBase = "honest project " + format("%.2f s", baseline.seconds);
        const auto rows = [&](const std::string& name, const Run& run) {
            benchRow(scenario, name + " peak resident", memoryBase,
                     ratioText(run.peakBytes / baseline.peakBytes) + " (" +
                         megabytes(run.peakBytes) + ")",
                     "< 512 MB", run.peakBytes < TOOL_MEMORY_GOAL);
            benchRow(scenario, name + " time", timeBase,
                     ratioText(run.seconds / baseline.seconds) + format(" (%.2f s)", run.seconds),
                     "< 2 s", run.seconds < TOOL_SECONDS_GOAL);
        };
        for (const auto& [name, path] : std::as_const(files))
            rows(name, measured(tool, thumbnail + QStringList{path, out}, environment));
        Run worst;
        for (const QString& path : std::as_const(corpusFiles)) {
            const Run run = measured(tool, thumbnail + QStringList{path, out}, environment);
            worst.peakBytes = std::max(worst.peakBytes, run.peakBytes);
            worst.seconds = std::max(worst.seconds, run.seconds);
        }
        rows("worst of " + std::to_string(corpusFiles.size()) + " mutated seeds", worst);

        const std::string windowScenario = "bombs window, " + workers.toStdString() + " worker(s)";
        const Window honestWindow = windowRun(self, honest, workers);
        const std::string windowBase = "honest project " + megabytes(honestWindow.peakBytes);
        const auto windowRow = [&](const std::string& name, const Window& run) {
            const double goal = run.budgets + WINDOW_MARGIN;
            benchRow(windowScenario, name + " peak resident", windowBase,
                     ratioText(run.peakBytes / honestWindow.peakBytes) + " (" +
                         megabytes(run.peakBytes) + ")",
                     "< budgets + 0.5 GB (" + megabytes(goal) + ")", run.peakBytes < goal);
        };
        for (const auto& [name, path] : std::as_const(files))
            windowRow(name, windowRun(self, path, workers));
        windowRow("10,000 records, budgets of 64 and 32 MB",
                  windowRun(self, tenThousand, workers,
                            {{"OLVARENT_IMAGE_CACHE_MB", "64"},
                             {"OLVARENT_SMALL_IMAGE_CACHE_MB", "32"}}));
    }
    return 0;
}
