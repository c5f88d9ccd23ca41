// Saving workload A through the workspace (snapshot, encoding off the UI thread, the host's
// write_file: temporary file, flush to disk, rename, folder sync), from the call until the save is
// done, against writing and syncing the same number of bytes with `dd conv=fsync`. Both write
// into the build folder; runs alternate and each side is represented by its median, which a single
// slow flush on a shared machine does not move.
#include "project/project_file.h"
#include "scale_support.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

double ddMs(const QString& target, qint64 bytes)
{
    QProcess dd;
    const QStringList arguments = {QStringLiteral("if=/dev/zero"),
                                   QStringLiteral("of=") + target,
                                   QStringLiteral("bs=4M"),
                                   QStringLiteral("count=%1").arg(bytes),
                                   QStringLiteral("iflag=count_bytes"),
                                   QStringLiteral("conv=fsync")};
    const double start = monotonicMs();
    dd.start(QStringLiteral("dd"), arguments);
    if (!dd.waitForFinished(-1) || dd.exitCode() != 0)
        std::printf("dd failed: %s\n", dd.readAllStandardError().constData());
    return monotonicMs() - start;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload workload = workloadA();
    Board board;
    if (!board.open(workload.project)) {
        std::printf("workload A could not be opened\n");
        return 1;
    }
    Doc* doc = board.workspace.active();
    const QString saved = workload.project + QStringLiteral(".saved");
    const QString plain = workload.project + QStringLiteral(".dd");
    // A file of its own, which the project has no version of yet: its first save asks nothing.
    doc->setFilePath(saved);
    doc->setFileStamp(std::nullopt);

    std::vector<double> saves;
    std::vector<double> dds;
    std::vector<double> encodes;
    std::vector<double> writes;
    for (int run = 0; run < 5; ++run) {
        const double start = monotonicMs();
        QCoro::Task<bool> saving = board.workspace.save(doc);
        while (!saving.isReady())
            waitForEvents(50);
        saves.push_back(monotonicMs() - start);
        dds.push_back(ddMs(plain, QFileInfo(saved).size()));
        // The two halves of a save on their own: encoding, and the host's write_file.
        double start2 = monotonicMs();
        QList<QByteArray> parts = encodeProjectParts(snapshotProject(*doc));
        encodes.push_back(monotonicMs() - start2);
        start2 = monotonicMs();
        QCoro::Task<> writing = board.host.bridge.writeFile(saved, std::move(parts));
        while (!writing.isReady())
            waitForEvents(50);
        writes.push_back(monotonicMs() - start2);
        // The project goes on from the version this write made, as from one it saved itself, so
        // the next save replaces it without asking.
        doc->setFileStamp(QCoro::waitFor(board.host.bridge.fileStamp(saved)));
    }
    const double bytes = QFileInfo(saved).size();
    QFile::remove(saved);
    QFile::remove(plain);
    const double save = median(saves);
    const double dd = median(dds);
    std::printf("save %.0f MB: %.0f MB/s; dd %.0f MB/s; of a save, encoding alone %.2f s and "
                "write_file alone %.2f s\n",
                bytes / 1e6, bytes / 1e3 / save, bytes / 1e3 / dd, median(encodes) / 1e3,
                median(writes) / 1e3);
    benchRow("6. save A", format("save %.2f s", save / 1e3),
             format("dd conv=fsync %.2f s", dd / 1e3), ratioText(save / dd), "<= 1.30x",
             save / dd <= 1.3);
    doc->dispose();
    return 0;
}
