#include "tool/board_picture.h"

#include "drawing/grey_levels.h"
#include "drawing/item_drawing.h"
#include "drawing/item_shadows.h"
#include "drawing/palette.h"
#include "drawing/screen_box.h"
#include "model/app_error.h"
#include "tool/hidden_items.h"
#include "workspace/image_levels.h"
#include "workspace/level_decoding.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QWaitCondition>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// As in the window: images below this zoom are copied from a smooth copy at their size on screen,
// when that copy has at most this many pixels.
constexpr double SMOOTH_BELOW_ZOOM = 3;
constexpr qint64 COPIED_LIMIT = 2048 * 2048;
// Stored bytes the decodes hold at once: each image is read whole while it decodes, and many
// decoders on large images would otherwise hold as many of them. A larger image is read alone.
constexpr qint64 BYTES_IN_DECODES = qint64(256) << 20;

// The handle through which the drawing asks for image `index` of the content.
DisplayHandle handleOf(qsizetype index)
{
    return DisplayHandle{std::uint64_t(index) + 1};
}

// One image decoded for a run of items, at every level its items are drawn at.
struct Decode
{
    qsizetype image = 0;
    qint64 length = 0;
    QList<QSizeF> sizes;
    // Whether the image is first looked for a preview in its head; the natural size is then the
    // stored one.
    bool previewFirst = false;

    QSize natural;
    std::map<int, QImage> levels;
    bool failed = false;
    std::optional<QString> readError;
};

// The decoders' way to the images' bytes: one read at a time, as the file is read, which costs
// little next to the decodes that run side by side; and the bytes they hold, within
// BYTES_IN_DECODES.
class ImageReads final
{
public:
    explicit ImageReads(IndexedProject& project) : m_project(project) {}

    QByteArray head(qsizetype image, qint64 count)
    {
        const QMutexLocker lock(&m_mutex);
        return m_project.imageHead(image, count);
    }

    // The image's bytes, of which `head` is the start already read.
    QByteArray bytes(qsizetype image, QByteArray head)
    {
        const QMutexLocker lock(&m_mutex);
        return m_project.imageBytes(image, std::move(head));
    }

    // Waits until `length` more bytes may be held (at once when none are), and counts them held.
    void hold(qint64 length)
    {
        QMutexLocker lock(&m_heldMutex);
        while (m_held > 0 && m_held + length > BYTES_IN_DECODES)
            m_released.wait(&m_heldMutex);
        m_held += length;
    }

    void release(qint64 length)
    {
        const QMutexLocker lock(&m_heldMutex);
        m_held -= length;
        m_released.wakeAll();
    }

private:
    IndexedProject& m_project;
    QMutex m_mutex;
    QMutex m_heldMutex;
    QWaitCondition m_released;
    qint64 m_held = 0;
};

// Bytes counted held for as long as one decode holds them.
class HeldBytes final
{
public:
    HeldBytes(ImageReads& reads, qint64 length) : m_reads(reads), m_length(length)
    {
        m_reads.hold(m_length);
    }
    ~HeldBytes() { m_reads.release(m_length); }
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

private:
    ImageReads& m_reads;
    qint64 m_length;
};

// Keeps the first level decoded and halves the others from it, as the window's image cache makes
// them.
void keepLevels(Decode& job, const DecodedLevel& first)
{
    if (first.failed) {
        job.failed = true;
        return;
    }
    job.natural = first.natural;
    job.levels.emplace(first.level, first.image);
    for (const QSizeF& size : std::as_const(job.sizes)) {
        const int level = wantedLevel(job.natural, size);
        if (!job.levels.count(level))
            job.levels.emplace(level, shrinkTo(first.image, levelSize(job.natural, level)));
    }
}

// Runs on a decoder. The first level is decoded straight from the bytes (or the preview), for the
// largest size.
void decode(ImageReads& reads, Decode& job)
{
    QSizeF largest;
    for (const QSizeF& size : std::as_const(job.sizes))
        largest = largest.expandedTo(size);
    try {
        // A preview as fine as the largest size stands for the image, whose other bytes are then
        // not read.
        QByteArray head;
        if (job.previewFirst) {
            head = reads.head(job.image, PREVIEW_HEAD);
            const DecodedLevel preview = decodePreviewLevel(head, job.natural);
            if (!preview.failed && preview.level <= wantedLevel(preview.natural, largest)) {
                keepLevels(job, preview);
                return;
            }
        }
        const HeldBytes held(reads, job.length);
        const QByteArray bytes = reads.bytes(job.image, std::move(head));
        keepLevels(job, decodeLevel(bytes, QSize(), -1, largest));
    } catch (const AppError& error) {
        job.readError = error.message();
    }
}

// Records that point at the same stored bytes are decoded once, to every size any of them is drawn
// at, and share the pixels: 40 records over one image cost one decode, not 40 side by side.
void decodeShared(ImageReads& reads, std::vector<Decode>& decodes, const QList<ByteRange>& places)
{
    std::vector<Decode> unique;
    std::map<std::pair<qsizetype, qsizetype>, size_t> uniqueOf;
    std::vector<size_t> sharedBy(decodes.size());
    for (size_t i = 0; i < decodes.size(); ++i) {
        const ByteRange& place = places[decodes[i].image];
        const auto [slot, added] = uniqueOf.try_emplace({place.start, place.length}, unique.size());
        if (added) {
            Decode shared;
            shared.image = decodes[i].image;
            shared.length = decodes[i].length;
            shared.previewFirst = decodes[i].previewFirst;
            shared.natural = decodes[i].natural;
            unique.push_back(std::move(shared));
        }
        unique[slot->second].sizes.append(decodes[i].sizes);
        sharedBy[i] = slot->second;
    }
    QtConcurrent::blockingMap(unique, [&reads](Decode& job) { decode(reads, job); });
    for (size_t i = 0; i < decodes.size(); ++i) {
        const Decode& done = unique[sharedBy[i]];
        decodes[i].natural = done.natural;
        decodes[i].levels = done.levels;
        decodes[i].failed = done.failed;
        decodes[i].readError = done.readError;
    }
}

// Whether every level of a decoded image is free of transparent pixels.
bool isOpaque(const Decode& job)
{
    return !job.failed && std::none_of(job.levels.begin(), job.levels.end(), [](const auto& level) {
        return level.second.hasAlphaChannel();
    });
}

// The decoded images of one run, as the drawing asks for them: every level is final, and every
// smooth copy is made when it is first asked for.
class DecodedImages final : public ItemImages
{
public:
    // `shown`, when given, is set per image to whether its pixels were handed out.
    DecodedImages(const std::vector<Decode>& decodes, QList<bool>* shown) : m_shown(shown)
    {
        for (const Decode& job : decodes)
            m_decodes.insert(handleOf(job.image).key, &job);
    }

    ImageLookup image(DisplayHandle handle, QSizeF onScreen) override
    {
        const Decode* job = m_decodes.value(handle.key);
        if (!job)
            return {};
        if (job->failed)
            return {QImage(), true, false};
        const auto level = job->levels.find(wantedLevel(job->natural, onScreen));
        if (level == job->levels.end())
            return {};
        if (m_shown)
            (*m_shown)[job->image] = true;
        return {level->second, false, true};
    }

    const QImage* scaled(DisplayHandle handle, const QImage& source, const ShownPart& part,
                         QSize size, qreal ratio) override
    {
        const ScaledKey key{handle.key, size, part};
        auto found = m_scaled.find(key);
        if (found == m_scaled.end()) {
            QImage copy =
                source.size() == size && isWhole(part) ? source : shownCopy(source, part, size);
            copy.setDevicePixelRatio(ratio);
            found = m_scaled.emplace(key, std::move(copy)).first;
        }
        return &found->second;
    }

    GreyPart grey(DisplayHandle, const QImage& level, const QRect& part) override
    {
        return m_grey.grey(level, part);
    }

private:
    QList<bool>* m_shown;
    QHash<std::uint64_t, const Decode*> m_decodes;
    // A copy is of one image at one size, showing one part of it.
    struct ScaledKey
    {
        std::uint64_t handle = 0;
        QSize size;
        ShownPart part;

        friend bool operator==(const ScaledKey&, const ScaledKey&) = default;
    };
    struct ScaledHash
    {
        std::size_t operator()(const ScaledKey& key) const
        {
            return qHashMulti(0, key.handle, key.size.width(), key.size.height(), key.part);
        }
    };
    // Node-based, so that a copy handed out stays where it is while others are added.
    std::unordered_map<ScaledKey, QImage, ScaledHash> m_scaled;
    // Every grey level a run draws is kept for the run, as its levels are.
    GreyLevels m_grey{std::numeric_limits<qint64>::max()};
};

// An item as the picture draws it: the image it shows (none when it shows none or its image is not
// drawn) and its box on screen.
struct PlacedItem
{
    std::optional<qsizetype> image;
    QSizeF onScreen;
    // Shown in grey: its level may be held in grey too.
    bool grey = false;
};

// An image's natural size as stored, each side at least one pixel.
QSize naturalOf(const StoredImage& stored)
{
    const auto side = [](double length) {
        return length >= 1 ? int(std::min(std::round(length), 1e9)) : 1;
    };
    return {side(stored.width), side(stored.height)};
}

// Bytes of pixels an item adds to what its run holds, estimated from the image's stored size: the
// level it is drawn at (twice for a grey item, whose level may be kept in grey too) and its smooth
// copy.
qint64 estimatedBytes(const StoredImage& stored, QSizeF onScreen, bool grey, double zoom)
{
    const QSize natural = naturalOf(stored);
    const QSize level = levelSize(natural, wantedLevel(natural, onScreen));
    qint64 pixels = qint64(level.width()) * level.height() * (grey ? 2 : 1);
    const qint64 onScreenPixels = qint64(onScreen.width()) * qint64(onScreen.height());
    if (zoom < SMOOTH_BELOW_ZOOM && onScreenPixels <= COPIED_LIMIT)
        pixels += onScreenPixels;
    return pixels * 4;
}

// Cuts the items into runs whose images fit in the budget together; an item that alone needs
// more is a run of its own. Each run is [first, end).
std::vector<std::pair<qsizetype, qsizetype>> runsOf(const std::vector<PlacedItem>& placed,
                                                    const QList<StoredImage>& images, double zoom,
                                                    qint64 budget)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    qsizetype first = 0;
    qint64 held = 0;
    std::set<std::tuple<qsizetype, int, int, bool>> needs;
    for (qsizetype i = 0; i < qsizetype(placed.size()); ++i) {
        const PlacedItem& item = placed[size_t(i)];
        if (!item.image)
            continue;
        const auto need = std::make_tuple(*item.image, int(item.onScreen.width()),
                                          int(item.onScreen.height()), item.grey);
        if (needs.count(need))
            continue;
        const qint64 bytes = estimatedBytes(images[*item.image], item.onScreen, item.grey, zoom);
        if (i > first && held + bytes > budget) {
            runs.emplace_back(first, i);
            first = i;
            held = 0;
            needs.clear();
        }
        needs.insert(need);
        held += bytes;
    }
    runs.emplace_back(first, qsizetype(placed.size()));
    return runs;
}

// The images a run of items draws, each with every size it is shown at, longest first so that
// the decoders end together.
std::vector<Decode> decodesOf(const std::vector<PlacedItem>& placed, qsizetype first, qsizetype end,
                              const ProjectIndex& index, bool fromPreviews)
{
    std::vector<Decode> decodes;
    QHash<qsizetype, size_t> decodeOf;
    for (qsizetype i = first; i < end; ++i) {
        const PlacedItem& item = placed[size_t(i)];
        if (!item.image)
            continue;
        auto slot = decodeOf.constFind(*item.image);
        if (slot == decodeOf.constEnd()) {
            slot = decodeOf.insert(*item.image, decodes.size());
            Decode job;
            job.image = *item.image;
            job.length = index.places[job.image].length;
            const StoredImage& stored = index.content.images[job.image];
            job.previewFirst = fromPreviews && stored.blob.type == QStringLiteral("image/jpeg");
            if (job.previewFirst)
                job.natural = naturalOf(stored);
            decodes.push_back(std::move(job));
        }
        decodes[*slot].sizes.append(item.onScreen);
    }
    std::sort(decodes.begin(), decodes.end(),
              [](const Decode& a, const Decode& b) { return a.length > b.length; });
    return decodes;
}

} // namespace

QImage drawBoardPicture(IndexedProject& project, const PictureRequest& request,
                        QList<bool>* drawnImages)
{
    const ProjectContent& content = project.index().content;
    const View view = request.frame.view;
    const QRect board(QPoint(0, 0), request.frame.size);

    AssetTable assets;
    QHash<QString, qsizetype> imageOf;
    // A JPEG has no transparent pixel; one that turns out not to decode is no longer taken to
    // cover what lies under it, and the picture is drawn again.
    std::vector<bool> opaque(size_t(content.images.size()), false);
    for (qsizetype i = 0; i < content.images.size(); ++i) {
        const StoredImage& stored = content.images[i];
        assets.insert(stored.id, Asset(stored.id, Blob{QByteArray(), stored.blob.type}, handleOf(i),
                                       stored.width, stored.height));
        imageOf.insert(stored.id, i);
        opaque[size_t(i)] = stored.blob.type == QStringLiteral("image/jpeg");
    }

    std::vector<PlacedItem> placed;
    std::vector<DrawnItem> drawn;
    placed.reserve(size_t(content.items.size()));
    drawn.reserve(size_t(content.items.size()));
    for (const Item& item : content.items) {
        PlacedItem entry;
        DrawnItem shown;
        const QRectF box = screenRect(item, view);
        const auto image = imageOf.constFind(item.assetId);
        shown.drawn = isFinite(box);
        if (shown.drawn) {
            shown.box = drawnBox(box, 1);
            shown.tiny = isTiny(box, 1);
            shown.part = shownPartOf(item);
            shown.rotation = item.rotation;
            shown.opacity = item.opacity;
        }
        if (shown.drawn && image != imageOf.constEnd() &&
            (!request.drawn || request.drawn->value(*image))) {
            entry.image = *image;
            entry.onScreen = askedSize(item, view, 1);
            entry.grey = item.grey;
            shown.image = *image;
        }
        placed.push_back(entry);
        drawn.push_back(shown);
    }

    for (;;) {
        const std::vector<bool> hidden = hiddenItems(drawn, opaque, QRectF(board));
        std::vector<PlacedItem> visible = placed;
        for (size_t i = 0; i < visible.size(); ++i) {
            if (hidden[i])
                visible[i].image.reset();
        }
        if (drawnImages)
            *drawnImages = QList<bool>(content.images.size(), false);
        QImage picture(request.frame.size, QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            throw AppError(project.path() +
                           QStringLiteral(": There is not enough memory to draw the board."));
        picture.fill(request.transparent ? QColor(Qt::transparent)
                                         : Palette::instance().color(PaletteRole::Board));
        QPainter painter(&picture);
        ItemShadows shadows;
        ImageReads reads(project);
        bool guessedWrong = false;
        for (const auto& [first, end] :
             runsOf(visible, content.images, view.zoom, request.decodedBudget)) {
            std::vector<Decode> decodes =
                decodesOf(visible, first, end, project.index(), request.fromPreviews);
            decodeShared(reads, decodes, project.index().places);
            for (const Decode& job : decodes) {
                if (job.readError)
                    throw AppError(*job.readError);
                if (opaque[size_t(job.image)] && !isOpaque(job)) {
                    opaque[size_t(job.image)] = false;
                    guessedWrong = true;
                }
            }
            if (guessedWrong)
                break;
            DecodedImages images(decodes, drawnImages);
            const ItemList items = content.items.mid(first, end - first);
            std::vector<qsizetype> shownItems;
            for (qsizetype i = first; i < end; ++i) {
                if (!hidden[size_t(i)])
                    shownItems.push_back(i - first);
            }
            const ItemScene scene{.items = items,
                                  .assets = assets,
                                  .view = view,
                                  .board = board,
                                  .area = board,
                                  .devicePixelRatio = 1,
                                  .candidates = &shownItems,
                                  .marksReach = 0};
            drawItems(painter, scene, shadows, images);
        }
        painter.end();
        if (!guessedWrong)
            return picture;
    }
}
