// olvarent-tool on workload S. The thumbnail as a file manager makes it (the executable run with
// `thumbnail -s 256`; median of three) against the same reduced decodes of the same images side by
// side on every core, the decoders' own limit (S's JPEGs hold no preview, so each is read whole and
// decoded at an eighth of its size), with reading the whole file beside; and the bytes it reads
// (the same drawing in this process, counted by the system) against the bytes of the images it
// draws. `render --width 2000` (the executable) against the program's own time from opening S to
// the frame in which every visible image shows its final level at the stored fit-all view,
// measured as the open benchmark measures it, plus one run of `info` on S (the start and end of a
// run of the tool, which the program's figure does not hold) and the writing of the rendered
// picture as a file; median of three each. `verify` (the
// executable) against reading the file whole plus decoding every image reduced as verify does, side
// by side. On S and S-camera, how many of the images that show in the 256-pixel thumbnail it draws
// (the others would show the placeholder), and S-camera's thumbnail, which draws its photos from
// their EXIF previews, against reading its whole file in time and bytes. On 200,000 items of one of
// S's photos stacked on one spot, `thumbnail -s 256` against `info` of the same file (which reads
// its header alone) and `render --width 2000` against rendering the most such items a picture draws
// on one spot (SATURATED), plus `info`'s reading of the 200,000 items.
#include "drawing/item_drawing.h"
#include "drawing/palette.h"
#include "drawing/screen_box.h"
#include "project/project_file.h"
#include "scale_support.h"
#include "tool/board_frame.h"
#include "tool/hidden_items.h"
#include "tool/indexed_project.h"
#include "tool/picture_output.h"
#include "tool/thumbnail_choice.h"
#include "tool/tool_command.h"
#include "workspace/decoded_image.h"
#include "workspace/worker_count.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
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

// The 256-pixel thumbnail drawn in this process as the command draws it: the bytes it reads (its
// header and images), the images whose pixels it shows of those visible, the bytes of those, and
// the size an item has in it.
struct ThumbnailReading
{
    qint64 bytes = 0;
    qsizetype drawn = 0;
    qsizetype visible = 0;
    qint64 imageBytes = 0;
    QSizeF itemOnScreen;
};

ThumbnailReading readingOf(const Workload& workload)
{
    ThumbnailReading reading;
    const qint64 before = bytesReadSoFar();
    IndexedProject project(workload.project);
    const BoardFrame frame = frameForThumbnail(project.index().content.items, 256);
    const ThumbnailPicture thumbnail = drawThumbnail(project, frame);
    reading.bytes = bytesReadSoFar() - before;
    reading.drawn = std::count(thumbnail.drawn.begin(), thumbnail.drawn.end(), true);
    reading.visible = thumbnail.visible;
    for (qsizetype i = 0; i < thumbnail.drawn.size(); ++i) {
        if (thumbnail.drawn[i])
            reading.imageBytes += project.index().places[i].length;
    }
    const Item& item = project.index().content.items.first();
    reading.itemOnScreen = askedSize(item, frame.view, 1);
    return reading;
}

// A project of `count` items of one photo, all on one spot.
QString stackedProject(const QString& folder, const QString& photo, QSize size, int count)
{
    Doc doc(QStringLiteral("Stacked"));
    const Asset asset =
        makeAsset({readWhole(photo), QStringLiteral("image/jpeg")}, size.width(), size.height());
    doc.addAsset(asset);
    ItemList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(Item{QString::number(i), asset.id(), 0, 0, 600, 400});
    doc.setItems(items);
    const QString path = folder + QStringLiteral("/stacked-%1.olvarent").arg(count);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encodeProject(doc)) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    doc.dispose();
    return path;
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

    const ThumbnailReading reading = readingOf(s);
    const qint64 thumbnailBytes = reading.bytes;
    const double thumbnailDecodeSeconds = parallelReducedDecodeSeconds(s, reading.itemOnScreen);
    const int cores = QThreadPool::globalInstance()->maxThreadCount();
    std::printf("S: thumbnail -s 256 in %.2f s on %d workers, reading %lld bytes, drawing %lld of "
                "%lld images; their reduced decodes on %d cores in %.2f s\n",
                thumbnailSeconds, workerCount(), static_cast<long long>(thumbnailBytes),
                static_cast<long long>(reading.drawn), static_cast<long long>(reading.visible),
                cores, thumbnailDecodeSeconds);

    const Workload camera = workloadSCamera();
    const qint64 cameraSize = QFileInfo(camera.project).size();
    std::vector<double> cameraReads;
    std::vector<double> cameraThumbnails;
    for (int run = 0; run < 3; ++run) {
        const double start = monotonicMs();
        const QByteArray bytes = readWhole(camera.project);
        cameraReads.push_back((monotonicMs() - start) / 1e3);
        cameraThumbnails.push_back(
            runExecutable({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("256"),
                           camera.project, thumbnail}));
    }
    const double cameraReadSeconds = median(cameraReads);
    const double cameraThumbnailSeconds = median(cameraThumbnails);
    const ThumbnailReading cameraReading = readingOf(camera);
    std::printf("S-camera: thumbnail -s 256 in %.2f s, reading %lld bytes, drawing %lld of %lld "
                "images\n",
                cameraThumbnailSeconds, static_cast<long long>(cameraReading.bytes),
                static_cast<long long>(cameraReading.drawn),
                static_cast<long long>(cameraReading.visible));

    const QString stacked = stackedProject(out.path(), s.images.first(), s.imageSize, 200000);
    const QString most = stackedProject(out.path(), s.images.first(), s.imageSize, int(SATURATED));
    const double infoSeconds = runExecutable({QStringLiteral("info"), stacked});
    const double stackedThumbnailSeconds =
        runExecutable({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("256"),
                       stacked, thumbnail});
    const double stackedRenderSeconds =
        runExecutable({QStringLiteral("render"), stacked, picture, QStringLiteral("--width"),
                       QStringLiteral("2000")});
    const double mostRenderSeconds =
        runExecutable({QStringLiteral("render"), most, picture, QStringLiteral("--width"),
                       QStringLiteral("2000")});
    std::printf("200,000 stacked: info in %.2f s, thumbnail -s 256 in %.2f s, render --width 2000 "
                "in %.2f s (%lld items %.2f s)\n",
                infoSeconds, stackedThumbnailSeconds, stackedRenderSeconds,
                static_cast<long long>(SATURATED), mostRenderSeconds);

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
    // What render does that the program does not: its picture written as a file, encoded and
    // flushed to disk.
    const QImage rendered(picture);
    const QString rewritten = out.filePath(QStringLiteral("rewritten.png"));
    std::vector<double> writingTimes;
    for (int run = 0; run < 3; ++run) {
        const double start = monotonicMs();
        writePicture(rendered, PictureFormat::Png, true, rewritten);
        writingTimes.push_back((monotonicMs() - start) / 1e3);
        QFile::remove(rewritten);
    }
    const double writingSeconds = median(writingTimes);
    std::printf("S: render --width 2000 in %.2f s; the program's final levels in %.2f s\n",
                renderSeconds, finalSeconds);

    const std::string scenario = "9. tool S";
    // S's photos hold no preview: each is read whole and decoded at an eighth, so the thumbnail
    // is as fast as the decoders it runs side by side, one per worker.
    benchRow(scenario,
             format("thumbnail -s 256 %.2f s", thumbnailSeconds) +
                 format(" on %.0f workers (no previews: decodes at 1/8, one per worker)",
                        double(workerCount())),
             format("same reduced decodes on %.0f cores", double(cores)) +
                 format(" %.2f s", thumbnailDecodeSeconds) +
                 format(" (read file %.2f s)", readSeconds),
             ratioText(thumbnailSeconds / thumbnailDecodeSeconds), "<= 1.50x",
             thumbnailSeconds <= 1.5 * thumbnailDecodeSeconds);
    benchRow(scenario, format("thumbnail read %.1f MB", thumbnailBytes / 1e6),
             format("images drawn %.1f MB", reading.imageBytes / 1e6) +
                 format(" (file %.1f MB)", fileSize / 1e6),
             ratioText(double(thumbnailBytes) / double(std::max<qint64>(reading.imageBytes, 1))),
             "<= 1.05x", double(thumbnailBytes) <= 1.05 * double(reading.imageBytes));
    benchRow(scenario, format("verify %.2f s", verifySeconds),
             format("read file and reduced decodes %.2f s", readSeconds + decodeSeconds),
             ratioText(verifySeconds / (readSeconds + decodeSeconds)), "<= 1.2x",
             verifySeconds <= 1.2 * (readSeconds + decodeSeconds));
    benchRow(scenario,
             format("thumbnail draws %.0f images", double(reading.drawn)) +
                 format(" of %.0f visible", double(reading.visible)),
             "every visible image",
             ratioText(double(reading.drawn) / double(std::max<qsizetype>(reading.visible, 1))),
             "= 1.00x", reading.drawn == reading.visible);
    const std::string cameraScenario = "9. tool S-camera";
    benchRow(cameraScenario,
             format("thumbnail draws %.0f images", double(cameraReading.drawn)) +
                 format(" of %.0f visible", double(cameraReading.visible)),
             "every visible image",
             ratioText(double(cameraReading.drawn) /
                       double(std::max<qsizetype>(cameraReading.visible, 1))),
             "= 1.00x", cameraReading.drawn == cameraReading.visible);
    benchRow(cameraScenario, format("thumbnail -s 256 %.2f s", cameraThumbnailSeconds),
             format("read file %.2f s", cameraReadSeconds),
             ratioText(cameraThumbnailSeconds / cameraReadSeconds), "<= 0.25x",
             cameraThumbnailSeconds <= 0.25 * cameraReadSeconds);
    benchRow(cameraScenario, format("thumbnail read %.1f MB", cameraReading.bytes / 1e6),
             format("file %.0f MB", cameraSize / 1e6),
             ratioText(double(cameraReading.bytes) / cameraSize), "<= 0.10x",
             cameraReading.bytes <= cameraSize / 10);
    const std::string stackScenario = "9. tool 200k stacked";
    benchRow(stackScenario, format("thumbnail -s 256 %.2f s", stackedThumbnailSeconds),
             format("info %.2f s", infoSeconds), ratioText(stackedThumbnailSeconds / infoSeconds),
             "<= 3.0x", stackedThumbnailSeconds <= 3 * infoSeconds);
    // Of items on one spot a picture draws the topmost SATURATED, which show all a pixel can: the
    // rest costs only the reading of their header.
    benchRow(stackScenario, format("render --width 2000 %.2f s", stackedRenderSeconds),
             format("render of %.0f such items", double(SATURATED)) +
                 format(" %.2f s", mostRenderSeconds) + format(" + info %.2f s", infoSeconds),
             ratioText(stackedRenderSeconds / (mostRenderSeconds + infoSeconds)), "<= 1.5x",
             stackedRenderSeconds <= 1.5 * (mostRenderSeconds + infoSeconds));
    // Render and the program decode the same images to the same levels side by side; render also
    // starts and ends a run of the tool and writes its picture, which take the same time with any
    // number of cores, so they are in the baseline. The two figures of about a second each differ
    // by their run-to-run spread, which the tenth above 1.0x leaves room for.
    const double renderBaseline = finalSeconds + runSeconds + writingSeconds;
    benchRow(scenario, format("render --width 2000 %.2f s", renderSeconds),
             format("program's final levels %.2f s", finalSeconds) +
                 format(" + a run of info %.2f s", runSeconds) +
                 format(" + writing the picture %.2f s", writingSeconds),
             ratioText(renderSeconds / renderBaseline), "<= 1.1x",
             renderSeconds <= 1.1 * renderBaseline);
    return 0;
}
