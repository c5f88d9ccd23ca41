// olvarent-tool on workload S. The thumbnail as a file manager makes it (the executable run with
// `thumbnail -s 256`; median of three) against reading the whole file into memory (median of
// three), and the bytes it reads (the same command run in this process, counted by the system)
// against the file's size. `render --width 2000` (the executable) against the program's own time
// from opening S to the frame in which every visible image shows its final level at the stored
// fit-all view, measured as the open benchmark measures it, plus one run of `info` on S (the start
// and end of a run of the tool, which the program's figure does not hold); median of three each.
// `verify` (the executable) against reading the file whole plus decoding every image reduced as
// verify does, side by side.
#include "project/project_file.h"
#include "scale_support.h"
#include "tool/tool_command.h"
#include "ui/board/palette.h"
#include "workspace/decoded_image.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// Seconds the tool's executable takes for the arguments.
double runExecutable(const QStringList& arguments)
{
    QProcess tool;
    const double start = monotonicMs();
    tool.start(QStringLiteral(OLVARENT_TOOL), arguments);
    const bool finished = tool.waitForFinished(-1);
    const double seconds = (monotonicMs() - start) / 1e3;
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw std::runtime_error("olvarent-tool " + arguments.join(u' ').toStdString() +
                                 " failed: " + tool.readAllStandardError().toStdString());
    return seconds;
}

// Bytes this process has read through the system so far.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (io.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
    }
    throw std::runtime_error("/proc/self/io does not tell the bytes read");
}

// The open benchmark's measure: from the start of the open to the frame in which every visible
// image shows its final level, with a frame drawn on every turn of the event loop.
double programFinalSeconds(const Workload& workload)
{
    Board board;
    const double start = monotonicMs();
    QCoro::Task<> opening = board.workspace.openPaths({workload.project});
    for (;;) {
        waitForEvents(5);
        const Doc* doc = board.view.doc();
        if (!doc || doc->filePath() != workload.project) {
            if (opening.isReady())
                throw std::runtime_error("workload S could not be opened");
            continue;
        }
        board.render();
        if (board.everyVisibleFinal())
            break;
    }
    const double seconds = (monotonicMs() - start) / 1e3;
    board.workspace.active()->dispose();
    return seconds;
}

// Seconds to decode every image of the project the way verify checks one: reduced to 256 pixels a
// side where the format allows, side by side on every core.
double reducedDecodeSeconds(const QByteArray& file)
{
    const ProjectContent content = readProject(file, QString());
    const double start = monotonicMs();
    QtConcurrent::blockingMap(content.images, [](const StoredImage& image) {
        decodeImage(image.blob.bytes, QSize(300, 150), 256);
    });
    return (monotonicMs() - start) / 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload s = workloadS();
    const qint64 fileSize = QFileInfo(s.project).size();
    QTemporaryDir out;
    const QString thumbnail = out.filePath(QStringLiteral("thumbnail.png"));
    const QString picture = out.filePath(QStringLiteral("render.png"));

    std::vector<double> reads;
    std::vector<double> thumbnails;
    for (int run = 0; run < 3; ++run) {
        const double start = monotonicMs();
        const QByteArray bytes = readWhole(s.project);
        reads.push_back((monotonicMs() - start) / 1e3);
        thumbnails.push_back(runExecutable({QStringLiteral("thumbnail"), QStringLiteral("-s"),
                                            QStringLiteral("256"), s.project, thumbnail}));
    }
    const double readSeconds = median(reads);
    const double thumbnailSeconds = median(thumbnails);
    const double decodeSeconds = reducedDecodeSeconds(readWhole(s.project));
    const double verifySeconds = runExecutable({QStringLiteral("verify"), s.project});
    std::printf("S: verify in %.2f s; the reduced decodes alone in %.2f s\n", verifySeconds,
                decodeSeconds);

    ToolIo io;
    const qint64 before = bytesReadSoFar();
    const int status = runTool({QStringLiteral("olvarent-tool"), QStringLiteral("thumbnail"),
                                QStringLiteral("-s"), QStringLiteral("256"), s.project, thumbnail},
                               io);
    const qint64 thumbnailBytes = bytesReadSoFar() - before;
    Palette::instance().setScheme(Scheme::Dark);
    if (status != TOOL_OK) {
        std::printf("thumbnail failed: %s", io.err.constData());
        return 1;
    }
    std::printf("S: thumbnail -s 256 in %.2f s, reading %lld bytes\n", thumbnailSeconds,
                static_cast<long long>(thumbnailBytes));

    // Both take about a second, which other work on the machine easily stretches by a tenth:
    // each is represented by its median of three, run in turns.
    // The program is timed inside a process that has started already, render as a whole run of
    // the executable: a run of `info`, which reads the header alone, is the start and end of a run
    // that the program's figure does not hold. It stays the same with more cores while the decodes
    // shrink, so without it the ratio would grow with the number of cores.
    std::vector<double> renders;
    std::vector<double> finals;
    std::vector<double> infos;
    for (int run = 0; run < 3; ++run) {
        renders.push_back(runExecutable({QStringLiteral("render"), s.project, picture,
                                         QStringLiteral("--width"), QStringLiteral("2000")}));
        finals.push_back(programFinalSeconds(s));
        infos.push_back(runExecutable({QStringLiteral("info"), s.project}));
    }
    const double renderSeconds = median(renders);
    const double finalSeconds = median(finals);
    const double runSeconds = median(infos);
    std::printf("S: render --width 2000 in %.2f s; the program's final levels in %.2f s\n",
                renderSeconds, finalSeconds);

    const std::string scenario = "9. tool S";
    const std::string readBaseline = format("read file %.2f s", readSeconds);
    benchRow(scenario, format("thumbnail -s 256 %.2f s", thumbnailSeconds), readBaseline,
             ratioText(thumbnailSeconds / readSeconds), "<= 0.25x",
             thumbnailSeconds <= 0.25 * readSeconds);
    benchRow(scenario, format("thumbnail read %.1f MB", thumbnailBytes / 1e6),
             format("file %.0f MB", fileSize / 1e6), ratioText(double(thumbnailBytes) / fileSize),
             "<= 0.10x", thumbnailBytes <= fileSize / 10);
    benchRow(scenario, format("verify %.2f s", verifySeconds),
             format("read file and reduced decodes %.2f s", readSeconds + decodeSeconds),
             ratioText(verifySeconds / (readSeconds + decodeSeconds)), "<= 1.2x",
             verifySeconds <= 1.2 * (readSeconds + decodeSeconds));
    // Decoding shrinks with more cores, writing the PNG file and ending the run hardly do: the
    // ratio grows with the number of cores, which the row says.
    benchRow(scenario,
             format("render --width 2000 %.2f s", renderSeconds) +
                 " (its PNG and its exit do not shrink with cores)",
             format("program's final levels %.2f s", finalSeconds) +
                 format(" + a run of info %.2f s", runSeconds),
             ratioText(renderSeconds / (finalSeconds + runSeconds)), "<= 1.0x",
             renderSeconds <= finalSeconds + runSeconds);
    return 0;
}
