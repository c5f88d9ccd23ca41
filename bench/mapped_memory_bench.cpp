// The program's own anonymous memory (RssAnon) with a mapped project open and drawn by the board at
// 1920 x 1080, at fit-all and after panning across the whole board at 100 %, against what the image
// cache holds; VmHWM beside it, which counts the mapped file's pages the system may drop. With
// "S" (the default) workload S; with "big" a board of about 8 GB (S's photos, each stored five
// times), which is also truncated by another program at the end, timing how long that program
// waits for the board's bytes to be copied. Each run in a process of its own.
#include "anonymous_peak.h"
#include "model/doc.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "scale_support.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

constexpr double GIB = double(1 << 30);

// S's photos, each stored `copies` times as an image of its own, five items a photo per copy
// laid out as S lays out its items: written part by part, never whole in memory.
QString bigProject(const Workload& s, int copies)
{
    const QString path = QFileInfo(s.project).absolutePath() + QStringLiteral("/big.olvarent");
    // A run truncates the file at its end, so an empty one is made again.
    if (QFileInfo(path).size() > 0)
        return path;
    std::printf("writing the big project...\n");
    std::fflush(stdout);
    Doc doc(QStringLiteral("big"));
    QList<Asset> assets;
    for (int copy = 0; copy < copies; ++copy) {
        for (const QString& photo : s.images) {
            QByteArray bytes = assets.size() < s.images.size()
                                   ? readWhole(photo)
                                   : assets[assets.size() % s.images.size()].blob().bytes;
            assets.append(makeAsset({bytes, QStringLiteral("image/jpeg")}, s.imageSize.width(),
                                    s.imageSize.height()));
            doc.addAsset(assets.last());
        }
    }
    const int items = s.items * copies;
    const int columns = 100;
    ItemList list;
    for (int i = 0; i < items; ++i)
        list.append(Item{QString::number(i), assets[i % assets.size()].id(), (i % columns) * 650.0,
                         (i / columns) * 450.0, 600, 400});
    doc.setItems(list);
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + partial.toStdString());
    for (const QByteArray& part : encodeProjectParts(snapshotProject(doc))) {
        if (file.write(part) != part.size())
            throw std::runtime_error("cannot write " + partial.toStdString());
    }
    file.close();
    doc.dispose();
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename " + partial.toStdString());
    return path;
}

struct Reporter
{
    Board& board;
    std::string scenario;
    double fileGiB = 0;

    // The goal holds while the file is mapped; a copy made for another program's write has none.
    void row(const std::string& when, bool mapped = true) const
    {
        const double anon = statusBytes("RssAnon:") / GIB;
        const double cache = board.cache.decodedBytes() / GIB;
        benchRow(scenario,
                 when + format(" anon %.2f GiB", anon) +
                     format(" (HWM %.2f GiB)", statusBytes("VmHWM:") / GIB),
                 format("file %.2f GiB", fileGiB) + format(", cache holds %.2f GiB", cache),
                 ratioText(anon / fileGiB), mapped ? "anon <= 0.5 GiB + cache" : "none",
                 mapped ? std::optional<bool>(anon <= 0.5 + cache) : std::nullopt);
    }
};

void panAcross(Board& board, Doc* doc)
{
    QRectF bounds;
    for (const Item& item : doc->items())
        bounds |= QRectF(item.x, item.y, item.w, item.h);
    int steps = 0;
    const double start = monotonicMs();
    for (double y = bounds.top(); y < bounds.bottom(); y += FRAME_SIZE.height()) {
        for (double x = bounds.left(); x < bounds.right(); x += FRAME_SIZE.width()) {
            doc->setView({-x, -y, 1});
            board.renderUntilFinal();
            ++steps;
        }
    }
    std::printf("panned across %d frames at 100 %% in %.1f s\n", steps,
                (monotonicMs() - start) / 1000);
}

// Another program truncates the file; it waits until the board's bytes are the program's own.
void truncateFromOutside(const QString& path, Reporter& reporter, Board& board, Doc* doc)
{
    const double start = monotonicMs();
    QProcess truncate;
    truncate.start(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import os, sys; os.truncate(sys.argv[1], 0)"), path});
    truncate.waitForFinished(-1);
    std::printf("another program's truncate returned %d after %.1f s\n", truncate.exitCode(),
                (monotonicMs() - start) / 1000);
    doc->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
    board.renderUntilFinal();
    // Every item is on screen at fit-all; one whose bytes were lost would not decode.
    const View& view = doc->view();
    int failed = 0;
    for (const Item& item : doc->items()) {
        const QSizeF onScreen(item.w * view.zoom, item.h * view.zoom);
        failed += board.cache.image(doc->assets().value(item.assetId).url(), onScreen).failed;
    }
    std::printf("images that failed to decode after the truncation: %d of %lld items\n", failed,
                qlonglong(doc->items().size()));
    reporter.row("fit-all after the file was truncated:", false);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool big = arguments.size() > 1 && arguments[1] == QLatin1String("big");
    // The files are made here and measured in a process of their own: making them takes memory
    // that the program never would, and that the system is not always given back.
    if (!arguments.contains(QStringLiteral("--measure"))) {
        const Workload s = workloadS();
        if (big)
            bigProject(s, 5);
        return QProcess::execute(
            app.applicationFilePath(),
            {arguments.value(1, QStringLiteral("S")), QStringLiteral("--measure")});
    }
    const Workload s = workloadS();
    const QString project = big ? bigProject(s, 5) : s.project;
    Board board;
    resetPeakResident();
    const double anonBefore = statusBytes("RssAnon:") / double(1 << 20);
    const double start = monotonicMs();
    if (!board.open(project)) {
        std::printf("%s could not be opened\n", qPrintable(project));
        return 1;
    }
    Doc* doc = board.workspace.active();
    std::printf("opened %s (%.2f GiB, %lld items) in %.1f s; mapped: %s; anonymous memory before: "
                "%.0f MiB\n",
                qPrintable(QFileInfo(project).fileName()), QFileInfo(project).size() / GIB,
                qlonglong(doc->items().size()), (monotonicMs() - start) / 1000,
                isMappedFile(doc->assets().begin()->blob().bytes) ? "yes" : "no", anonBefore);
    std::fflush(stdout);
    Reporter reporter{board, big ? "5m. mapped memory 8 GB" : "5m. mapped memory S",
                      QFileInfo(project).size() / GIB};

    doc->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
    const double fitStart = monotonicMs();
    board.renderUntilFinal();
    std::printf("fit-all final in %.1f s\n", (monotonicMs() - fitStart) / 1000);
    reporter.row("fit-all");
    panAcross(board, doc);
    reporter.row("100 % pan");
    if (big)
        truncateFromOutside(project, reporter, board, doc);
    doc->dispose();
    return 0;
}
