// Importing workload A's 100 JPEGs at once through the workspace's addImages, from the call until
// every image is placed on the board, against decoding the same JPEGs whole one after another with
// QImageReader; then "Fit all" at once, until every image shows its final level, against the
// import. The files' bytes are read into memory before anything is timed.
#include "scale_support.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload workload = workloadA();
    QList<Blob> blobs;
    for (const QString& path : workload.images)
        blobs.append(Blob{readWhole(path), QStringLiteral("image/jpeg")});

    double decodeMs = 0;
    {
        const double start = monotonicMs();
        for (const Blob& blob : std::as_const(blobs)) {
            QBuffer buffer;
            buffer.setData(blob.bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QImage image = reader.read();
            if (image.size() != workload.imageSize)
                std::printf("a JPEG did not decode whole: %s\n", qPrintable(reader.errorString()));
        }
        decodeMs = monotonicMs() - start;
    }

    std::vector<double> imports;
    std::vector<double> fits;
    for (int run = 0; run < 3; ++run) {
        Board board;
        Doc* doc = board.workspace.newDoc();
        board.view.setDoc(doc);
        const double start = monotonicMs();
        QCoro::Task<> importing = board.workspace.addImages(blobs, std::nullopt);
        while (!importing.isReady())
            waitForEvents(50);
        imports.push_back(monotonicMs() - start);
        if (doc->items().size() != blobs.size())
            std::printf("only %lld of %lld images were placed\n", qint64(doc->items().size()),
                        qint64(blobs.size()));
        fits.push_back(board.fitAllSeconds());
        doc->dispose();
    }
    const double importMs = median(imports);
    const double ratio = importMs / decodeMs;
    benchRow("2. import A", format("addImages %.2f s", importMs / 1e3),
             format("full decode %.2f s", decodeMs / 1e3), ratioText(ratio), "<= 0.30x",
             ratio <= 0.3);
    const double fitSeconds = median(fits);
    benchRow("2. import A", format("fit all after it %.3f s", fitSeconds),
             format("addImages %.2f s", importMs / 1e3), ratioText(fitSeconds * 1e3 / importMs),
             "<= 0.10 s", fitSeconds <= 0.1);
    return 0;
}
