/*
 * Builds the benchmark workloads on disk and drives the program's workspace, image cache and board
 * view over them. A workload's image files come first, then the project that embeds them. Both are
 * reused whenever a file of that name exists, so a changed recipe takes effect only after the old
 * files are deleted. A board opens a project through the workspace, whose change of active
 * document reaches the view, and frames are drawn until the cache's lookups satisfy the condition
 * being timed. All waiting runs the event loop on the calling thread, which also delivers the
 * results waited for.
 */
#include "scale_support.h"

#include "host/file_commands.h"
#include "model/doc.h"
#include "project/project_file.h"
#include "support/image_encoding.h"
#include "workspace/image_levels.h"
#include "workspace/level_decoding.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

QString dataFolder()
{
    const QString folder = QStringLiteral(OLVARENT_BENCH_DATA);
    // Succeeds when the folder is already there, so each caller can ask for the path without
    // checking first.
    QDir().mkpath(folder);
    return folder;
}

// Written beside the target and renamed over it, so an interrupted run leaves no partial file
// that a later run would take for a finished one.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    // In the same folder as the target, so the rename stays within one file system and moves no
    // data.
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    // A short write, as on a full disk, counts as a failure just like a file that cannot be
    // opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + partial.toStdString());
    // Closing flushes QFile's own buffer, which has to happen before the file takes its final
    // name.
    file.close();
    // QFile::rename refuses to replace an existing file, so the old one goes first. When there is
    // none, remove only returns false.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename " + partial.toStdString());
}

// A photo-like picture: a diagonal gradient between two colours that differ per index, under fine
// noise of up to `noise` levels either way, which sets how large its file is.
QImage photoImage(int index, QSize size, int noise)
{
    // Four bytes a pixel, the layout the QRgb cast below relies on.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    // Index 0 runs from hue 0 to 120, index 10 from 370 % 360 = 10 to 130. As 37 and 360 share no
    // factor, the first 360 indices all start at different hues.
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 200));
    gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    // Depends on the index alone, so a picture that is made again gets the same pixels. The
    // unsigned arithmetic wraps by definition.
    quint32 seed = 2654435761u * quint32(index + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Takes the upper bits, since the low bits of such a generator repeat after short
            // periods. With noise 11 the remainder is 0 to 22, so n is -11 to 11; with noise 0 it
            // is always 0. One n serves all three channels, and the clamp keeps them from wrapping
            // at 0 and 255.
            const int n = int((seed >> 16) % quint32(2 * noise + 1)) - noise;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality, bool progressive = false)
{
    EncodedImage encoded = encodeImage(image, format, progressive, quality);
    if (!encoded.written)
        throw std::runtime_error("cannot encode " + encoded.error.toStdString());
    // A member of a local object is not moved on return by itself, hence the explicit move.
    return std::move(encoded.bytes);
}

// A photo-like JPEG at quality 90.
QByteArray photo(int index, QSize size, int noise)
{
    return encoded(photoImage(index, size, noise), "jpeg", 90);
}

// The image files that are not on disk yet, made by `make` from their index on every core.
QStringList ensureImages(const QString& name, int count, const QString& extension,
                         const std::function<QByteArray(int)>& make)
{
    QStringList paths;
    // Indices rather than paths, because `make` needs the index to choose the picture.
    std::vector<int> missing;
    for (int i = 0; i < count; ++i) {
        // Index 7 of workload A gives A-007.jpg. The number ties a file to its picture, so a
        // partly filled folder is completed with exactly the ones it lacks.
        paths.append(QStringLiteral("%1/%2-%3.%4")
                         .arg(dataFolder(), name)
                         .arg(i, 3, 10, QChar('0'))
                         .arg(extension));
        if (!QFileInfo::exists(paths.last()))
            missing.push_back(i);
    }
    if (!missing.empty()) {
        std::printf("generating %zu images for workload %s...\n", missing.size(), qPrintable(name));
        std::fflush(stdout);
        // The list of paths is complete and shared with no other list by now, so the workers can
        // index it at the same time without it being copied or moved. Each worker writes only its
        // own file. The call returns once all are written.
        QtConcurrent::blockingMap(missing,
                                  [&paths, &make](int i) { writeAtomically(paths[i], make(i)); });
    }
    return paths;
}

QStringList ensurePhotos(const QString& name, int count, QSize size, int noise)
{
    return ensureImages(name, count, QStringLiteral("jpg"),
                        [size, noise](int i) { return photo(i, size, noise); });
}

// AVIF through libavif's own encoder, from a PNG made beside the target.
QByteArray avifPhoto(int index, QSize size, int noise)
{
    // One folder per call, so that parallel workers do not collide on the fixed file names. It is
    // removed with its contents on return and also when an exception is thrown.
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("photo.png"));
    const QString avif = folder.filePath(QStringLiteral("photo.avif"));
    // A PNG that could not be saved skips the encoder. QProcess::execute gives a negative number
    // when the program cannot be started or crashes, so comparing with 0 covers a missing avifenc
    // too.
    if (!photoImage(index, size, noise).save(png) ||
        QProcess::execute(QStringLiteral("avifenc"),
                          {QStringLiteral("-s"), QStringLiteral("8"), QStringLiteral("--min"),
                           QStringLiteral("20"), QStringLiteral("--max"), QStringLiteral("30"), png,
                           avif}) != 0)
        throw std::runtime_error("avifenc could not encode a photo");
    return readWhole(avif);
}

// S's JPEGs with a 3:2 preview embedded in their EXIF block, as cameras write them, by exiftool.
QStringList ensureCameraPhotos(const Workload& s)
{
    // Prepares a copy and a preview for every photo still missing, then has a single exiftool
    // process embed them all, which saves starting it once per photo.
    QStringList paths;
    QStringList arguments;
    QTemporaryDir previews;
    for (int i = 0; i < s.images.size(); ++i) {
        paths.append(QStringLiteral("%1/SC-%2.jpg").arg(dataFolder()).arg(i, 3, 10, QChar('0')));
        if (QFileInfo::exists(paths.last()))
            continue;
        QImageReader reader(s.images[i]);
        // Set before reading, so the JPEG decoder can reduce while it decodes: 6000 x 4000 becomes
        // 750 x 500. The smooth scaling then makes 192 x 128, also 3:2, so ignoring the aspect
        // ratio distorts nothing.
        reader.setScaledSize(s.imageSize / 8);
        const QImage preview =
            reader.read().scaled(192, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString previewPath = previews.filePath(QString::number(i) + QStringLiteral(".jpg"));
        const QString partial = paths.last() + QStringLiteral(".part.jpg");
        writeAtomically(previewPath, encoded(preview, "jpeg", 80));
        // QFile::copy does not overwrite, so a partial file left by an interrupted run would make
        // it fail.
        QFile::remove(partial);
        if (!QFile::copy(s.images[i], partial))
            throw std::runtime_error("cannot copy " + s.images[i].toStdString());
        // Three entries per photo: the option, the file and the end of that command. The count
        // printed below divides by this three.
        arguments << QStringLiteral("-ThumbnailImage<=") + previewPath << partial
                  << QStringLiteral("-execute");
    }
    if (arguments.isEmpty())
        return paths;
    std::printf("embedding previews in %lld JPEGs with exiftool...\n", arguments.size() / 3);
    std::fflush(stdout);
    const QString argumentFile = previews.filePath(QStringLiteral("arguments"));
    // exiftool reads one argument per line from this file, so paths with spaces need no quoting.
    writeAtomically(argumentFile, (arguments.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Options after -common_args hold for every command of the file.
    if (QProcess::execute(QStringLiteral("exiftool"),
                          {QStringLiteral("-@"), argumentFile, QStringLiteral("-common_args"),
                           QStringLiteral("-q"), QStringLiteral("-overwrite_original")}) != 0)
        throw std::runtime_error("exiftool could not embed the previews");
    // Final names are given only after exiftool succeeded, so a photo without its preview is never
    // taken for a finished one. Photos that were there before have no partial file and are passed
    // over.
    for (const QString& path : std::as_const(paths)) {
        const QString partial = path + QStringLiteral(".part.jpg");
        if (QFileInfo::exists(partial) && !QFile::rename(partial, path))
            throw std::runtime_error("cannot rename " + partial.toStdString());
    }
    return paths;
}

// The project file, written once through the program's snapshot and encoder.
void ensureProject(const Workload& workload, double itemWidth, double itemHeight, int columns,
                   double gap)
{
    if (QFileInfo::exists(workload.project))
        return;
    std::printf("writing the project of workload %s...\n", qPrintable(workload.name));
    std::fflush(stdout);
    Doc doc(workload.name);
    QList<Asset> assets;
    for (const QString& path : workload.images) {
        // Files ending in jpg become image/jpeg; the other suffixes, png, webp and avif, already
        // are the names of their types.
        const QString suffix = QFileInfo(path).suffix();
        const QString type = QStringLiteral("image/") +
                             (suffix == QLatin1String("jpg") ? QStringLiteral("jpeg") : suffix);
        // The pixel size is taken from the workload instead of the file, so every image of a
        // workload must have that size.
        assets.append(makeAsset({readWhole(path), type}, workload.imageSize.width(),
                                workload.imageSize.height()));
        doc.addAsset(assets.last());
    }
    ItemList items;
    // Images are dealt out in turn and the grid fills row by row. In S, with 200 images and 39
    // columns, item 40 uses image 40 in column 1 of row 1, at x = 650 and y = 450. The list of
    // images must not be empty, as its size is the divisor.
    for (int i = 0; i < workload.items; ++i)
        items.append(Item{QString::number(i), assets[i % assets.size()].id(),
                          (i % columns) * (itemWidth + gap), (i / columns) * (itemHeight + gap),
                          itemWidth, itemHeight});
    doc.setItems(items);
    // Done before encoding, because the view is saved with the project: on opening, the whole
    // board is in the frame.
    doc.fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
    writeAtomically(workload.project, encodeProject(doc));
    doc.dispose();
}

// How a workload is made: its photos, its number of items, and the grid they are laid out on.
struct WorkloadRecipe
{
    // Also the prefix of the image files and the name of the project file, so two recipes must not
    // share it.
    const char* name;
    QSize imageSize;
    int photos;
    int noise;
    int items;
    // In board units, independent of the pixels: S shows its 6000 x 4000 photos at 600 x 400.
    QSizeF itemSize;
    int columns;
    double gap;
};

Workload makeWorkload(const WorkloadRecipe& recipe)
{
    Workload workload;
    workload.name = QString::fromLatin1(recipe.name);
    workload.imageSize = recipe.imageSize;
    workload.items = recipe.items;
    // Before the project, which is written from the bytes of these files.
    workload.images = ensurePhotos(workload.name, recipe.photos, recipe.imageSize, recipe.noise);
    workload.project = dataFolder() + u'/' + workload.name + QStringLiteral(".olvarent");
    ensureProject(workload, recipe.itemSize.width(), recipe.itemSize.height(), recipe.columns,
                  recipe.gap);
    return workload;
}

} // namespace

// Ten columns give ten rows, with neighbours starting 4200 apart across and 3200 down.
Workload workloadA()
{
    // Photos of about 3.4 MB each, 340 MB in all, shown at their own size.
    return makeWorkload({"A", {4000, 3000}, 100, 11, 100, {4000, 3000}, 10, 200});
}

// The square root of 1500 is about 38.7, so there are 39 columns and 26 rows, the last one partly
// filled. Each photo appears five times.
Workload workloadS()
{
    // Photos of about 8.5 MB each, 1.7 GB in all, on a grid about 1.5 times as wide as high.
    return makeWorkload(
        {"S", {6000, 4000}, 200, 16, 1000, {600, 400}, int(std::ceil(std::sqrt(1000 * 1.5))), 50});
}

Workload workloadSCamera()
{
    // Makes S first if it is not there, as the camera photos are copies of its files.
    const Workload s = workloadS();
    Workload camera = s;
    camera.name = QStringLiteral("S-camera");
    camera.images = ensureCameraPhotos(s);
    camera.project = dataFolder() + QStringLiteral("/SC.olvarent");
    // Item size, columns and gap have to equal those of S, so that the two boards differ only in
    // the embedded previews.
    ensureProject(camera, 600, 400, int(std::ceil(std::sqrt(1000 * 1.5))), 50);
    return camera;
}

Workload formatWorkload(ImageFormat format)
{
    // 50 photos of 2000 x 1500, each once at its own size, 10 a row.
    static constexpr QSize SIZE(2000, 1500);
    static constexpr int COUNT = 50;
    static constexpr int NOISE = 6;
    // The picture depends only on index, size and noise, so photo i starts from the same pixels in
    // every format.
    const auto image = [](int i) { return photoImage(i, SIZE, NOISE); };
    Workload workload;
    workload.imageSize = SIZE;
    workload.items = COUNT;
    QString prefix;
    switch (format) {
    case ImageFormat::ProgressiveJpeg:
        workload.name = QStringLiteral("progressive JPEG");
        prefix = QStringLiteral("FP");
        workload.images = ensureImages(prefix, COUNT, QStringLiteral("jpg"), [&image](int i) {
            return encoded(image(i), "jpeg", 90, true);
        });
        break;
    case ImageFormat::Png:
        workload.name = QStringLiteral("PNG");
        prefix = QStringLiteral("FN");
        workload.images = ensureImages(prefix, COUNT, QStringLiteral("png"),
                                       [&image](int i) { return encoded(image(i), "png", 50); });
        break;
    case ImageFormat::Webp:
        workload.name = QStringLiteral("WebP");
        prefix = QStringLiteral("FW");
        workload.images = ensureImages(prefix, COUNT, QStringLiteral("webp"),
                                       [&image](int i) { return encoded(image(i), "webp", 80); });
        break;
    case ImageFormat::Avif:
        workload.name = QStringLiteral("AVIF");
        prefix = QStringLiteral("FA");
        workload.images = ensureImages(prefix, COUNT, QStringLiteral("avif"),
                                       [](int i) { return avifPhoto(i, SIZE, NOISE); });
        break;
    }
    // Named after the short prefix, like the images; the longer workload name is for printed
    // messages.
    workload.project = dataFolder() + u'/' + prefix + QStringLiteral(".olvarent");
    ensureProject(workload, SIZE.width(), SIZE.height(), 10, 100);
    return workload;
}

// Small photos, each on the board a thousand or ten thousand times, on a grid about 1.5 times as
// wide as high.
Workload workloadH100k()
{
    // The square root of 150,000 rounds up to 388 columns, which makes 258 rows.
    return makeWorkload({"H100k",
                         {64, 48},
                         100,
                         16,
                         100'000,
                         {64, 48},
                         int(std::ceil(std::sqrt(100'000 * 1.5))),
                         8});
}

Workload workloadH1M()
{
    // The same pictures as in H100k, generated again under this workload's own name. The grid is
    // 1225 columns by 817 rows.
    return makeWorkload({"H1M",
                         {64, 48},
                         100,
                         16,
                         1'000'000,
                         {64, 48},
                         int(std::ceil(std::sqrt(1'000'000 * 1.5))),
                         8});
}

Workload workloadFromArguments(const QStringList& arguments)
{
    // The first argument is the program itself. A name that matches none of those below gives A,
    // just as a missing one does.
    const QString name = arguments.size() > 1 ? arguments[1] : QString();
    if (name == QLatin1String("S"))
        return workloadS();
    if (name == QLatin1String("H100k"))
        return workloadH100k();
    if (name == QLatin1String("H1M"))
        return workloadH1M();
    return workloadA();
}

RealHost::RealHost()
{
    // All members exist by now, the bridge with its references to the others included. The
    // commands are registered here, before a workspace can send any through the channel.
    registerFileCommands(channel, {});
    // The dialogs are declared before the window, so they can be given it only once both are
    // constructed.
    dialogs.setWindow(&window);
}

Board::Board()
{
    // The view is never shown, so no window system gives it a size; this makes it cover the frame
    // exactly.
    view.resize(FRAME_SIZE);
    // The lambda keeps this board's address, so a board must stay where it was constructed.
    QObject::connect(&workspace, &Workspace::activeIdChanged, &view,
                     [this] { view.setDoc(workspace.active()); });
}

bool Board::open(const QString& path)
{
    QCoro::Task<> opening = workspace.openPaths({path});
    while (!opening.isReady())
        waitForEvents(50);
    // The task carries no result, so success is read from the active document. The path has to be
    // spelled as the document stores it.
    return workspace.active() && workspace.active()->filePath() == path;
}

double Board::render()
{
    const double start = monotonicMs();
    // Paints synchronously into the image, so the time covers the whole frame and needs no visible
    // window.
    view.render(&frame);
    return monotonicMs() - start;
}

bool Board::everyVisible(const std::function<bool(const ImageCache::Lookup&, QSizeF)>& shows)
{
    const Doc* doc = view.doc();
    if (!doc)
        return false;
    // Screen position is board position times zoom plus offset: at zoom 0.5 and offset 100, an
    // item at x 400 with width 600 covers 300 to 600. Without a document the answer is false; with
    // no item in the frame it is true.
    const View& v = doc->view();
    const QRectF visible(QPointF(0, 0), QSizeF(FRAME_SIZE));
    for (const Item& item : doc->items()) {
        const QRectF box(item.x * v.zoom + v.x, item.y * v.zoom + v.y, item.w * v.zoom,
                         item.h * v.zoom);
        if (!box.intersects(visible))
            continue;
        const ImageCache::Lookup found =
            cache.image(doc->assets().value(item.assetId).url(), box.size());
        // A failed image counts as shown, since it will never improve and the loops that wait on
        // this would not end.
        if (!found.failed && !shows(found, box.size()))
            return false;
    }
    return true;
}

bool Board::everyVisibleFinal()
{
    return everyVisible([](const ImageCache::Lookup& found, QSizeF) { return found.final; });
}

bool Board::everyVisibleSharp()
{
    return everyVisible([](const ImageCache::Lookup& found, QSizeF onScreen) {
        // Rounded down, so an item 300.7 pixels wide is satisfied by an image of 300. A final
        // image passes at any size, which covers photos with fewer pixels than their item takes up
        // on screen.
        const QSize shown = found.image.size();
        return found.final || (shown.width() >= std::floor(onScreen.width()) &&
                               shown.height() >= std::floor(onScreen.height()));
    });
}

void Board::renderUntilFinal()
{
    // Draws on every turn, whether or not an image has arrived. A project must be open: without a
    // document the check stays false and the loop does not end.
    while (true) {
        render();
        if (everyVisibleFinal())
            return;
        waitForEvents(50);
    }
}

double Board::fitAllSeconds()
{
    // Repainted when an image arrives, as the program's board is.
    bool arrived = true;
    // The cache outlives this call, but `arrived` does not. The connection ends with this object,
    // so no later signal writes to a variable that is gone.
    QObject context;
    QObject::connect(&cache, &ImageCache::imageReady, &context, [&arrived] { arrived = true; });
    const double start = monotonicMs();
    workspace.active()->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
    while (true) {
        // Starts out true, so the first frame is drawn at once. The flag is cleared before
        // drawing, so an image that arrives during the frame causes another one.
        if (std::exchange(arrived, false)) {
            render();
            if (everyVisibleFinal())
                return (monotonicMs() - start) / 1e3;
        }
        waitForEvents(2);
    }
}

Opened openAndTime(const Workload& workload, bool waitForFinal)
{
    Opened opened;
    Board board;
    // The board repaints when an image arrives, as the program's board does; drawing frames on
    // every turn would take a core from the decoders.
    bool arrived = false;
    QObject::connect(&board.cache, &ImageCache::imageReady, [&arrived] { arrived = true; });
    const double start = monotonicMs();
    QCoro::Task<> opening = board.workspace.openPaths({workload.project});
    while (opened.finalSeconds < 0) {
        waitForEvents(5);
        const Doc* doc = board.view.doc();
        // Until the view shows this project there is nothing to time. If the opening has finished
        // without that, it failed, and every figure stays -1.
        if (!doc || doc->filePath() != workload.project) {
            if (opening.isReady())
                return {};
            continue;
        }
        // The first frame is drawn without waiting for an image. An arrival before it leaves the
        // flag set, because the exchange is not reached, and so leads to a second frame.
        if (opened.firstSeconds >= 0 && !std::exchange(arrived, false))
            continue;
        const double shownAt = monotonicMs();
        const double frameMs = board.render();
        if (opened.firstSeconds < 0) {
            // Includes drawing the frame, whereas the printed time until the project is shown
            // stops before it.
            opened.firstSeconds = (monotonicMs() - start) / 1e3;
            std::printf("%s: project shown after %.2f s, its first frame drawn in %.1f ms\n",
                        qPrintable(workload.name), (shownAt - start) / 1e3, frameMs);
            if (!waitForFinal)
                break;
        }
        // A final image also counts as sharp, so this is set no later than finalSeconds.
        if (opened.sharpSeconds < 0 && board.everyVisibleSharp())
            opened.sharpSeconds = (monotonicMs() - start) / 1e3;
        if (board.everyVisibleFinal())
            opened.finalSeconds = (monotonicMs() - start) / 1e3;
    }
    const Doc* doc = board.workspace.active();
    // The first item stands for all, as a workload's items share one size. At zoom 0.04 an item of
    // 4000 x 3000 gives 160 x 120.
    opened.itemOnScreen = QSizeF(doc->items().first().w, doc->items().first().h) * doc->view().zoom;
    board.workspace.active()->dispose();
    return opened;
}

double parallelReducedDecodeSeconds(const Workload& workload, QSizeF onScreen)
{
    // Read before the clock starts, so disk time is not part of the result.
    std::vector<QByteArray> files;
    for (const QString& path : workload.images)
        files.push_back(readWhole(path));
    // One level serves every file because all images of a workload have the same size.
    const int level = wantedLevel(workload.imageSize, onScreen);
    const double start = monotonicMs();
    QtConcurrent::blockingMap(files, [&workload, level](const QByteArray& bytes) {
        if (decodeLevel(bytes, workload.imageSize, level, {}).failed)
            std::printf("a JPEG of workload %s did not decode\n", qPrintable(workload.name));
    });
    return (monotonicMs() - start) / 1e3;
}

void waitForEvents(int ms)
{
    // The timer's own event ends the sleep when nothing else does. Any earlier event ends it too,
    // so callers loop on their condition instead of counting on the full time. Leaving early
    // destroys the timer, and its timeout with it.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double monotonicMs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1e6;
}

double longestGapMs(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    // Taken before the ticker starts, so a delay of the first tick counts. Ticks at 2, 4 and 39 ms
    // give 35; a loop that is never held up gives about 2, not 0. `done` is asked only on a tick,
    // after that tick's gap has been recorded.
    double last = monotonicMs();
    double longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const double now = monotonicMs();
        longest = std::max(longest, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    ticker.start();
    loop.exec();
    return longest;
}

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // The 95th percentile by rank: of 30 values the 29th smallest, at index 28; of 5 values the
    // largest. The list must not be empty, or the size minus one wraps around.
    const size_t p95 = std::min(values.size() - 1, size_t(std::ceil(values.size() * 0.95)) - 1);
    // With an even count this is the upper of the two middle values: the third smallest of four.
    return {values[values.size() / 2], values[p95]};
}

double median(std::vector<double> values)
{
    return stats(std::move(values)).median;
}

qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line holds the label, spaces, a number and its unit, so "VmHWM: 2048 kB" gives 2048
        // * 1024 = 2097152. On a system without this file the result is -1.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 makes Linux reset the peak to the current resident size. If the file cannot be
    // opened, the old peak stays and later readings include it.
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    // Throws instead of returning nothing, so an empty result is not mistaken for a file that
    // could not be opened.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void benchRow(const std::string& scenario, const std::string& figure, const std::string& baseline,
              const std::string& ratio, const std::string& goal, std::optional<bool> met)
{
    // The texts must contain no tab or line break, which would shift the columns. `!met` asks
    // whether there is a goal at all, and only then is the value read.
    std::printf("BENCHROW\t%s\t%s\t%s\t%s\t%s\t%s\n", scenario.c_str(), figure.c_str(),
                baseline.c_str(), ratio.c_str(), goal.c_str(),
                !met   ? "n/a"
                : *met ? "met"
                       : "not met");
    // Sends the row out at once, so it is not lost in the buffer if a later scenario crashes.
    std::fflush(stdout);
}

std::string format(const char* pattern, double value)
{
    // The pattern must have exactly one conversion, for a double. Text beyond 127 characters is
    // cut off.
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string ratioText(double ratio)
{
    // For display only: 1.304 prints as 1.30x, so a goal of 1.3 has to be checked against the
    // number itself.
    return format("%.2fx", ratio);
}
