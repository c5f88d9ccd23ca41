#include "drawing/item_drawing.h"

#include "drawing/grey_pixels.h"
#include "drawing/item_shadows.h"
#include "drawing/palette.h"
#include "drawing/screen_box.h"
#include "model/item_box.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Images drawn larger than this many device pixels are scaled while drawing, clipped to the
// screen, instead of being kept at their size on screen.
constexpr qint64 SCALED_LIMIT = 2048 * 2048;
// Boxes with a side this long or longer are never copied at their size on screen, and their
// pixels are not counted (they might not fit an int).
constexpr double COPY_EXTENT = 1 << 20;
// How far beyond the board an item's box is kept before it is cut. A box is cut only when it
// reaches this far out while its marks show on the board, so it is longer than any box whose
// shadow is made for its size: cutting never makes a new shadow image while the board pans.
// The marks of the cut edges (the shadow's falloff, the outline) stay out of sight.
constexpr double CUT_MARGIN = 256;
static_assert(CUT_MARGIN >
              ItemShadows::WHOLE_LIMIT + ItemShadows::BLUR + ItemShadows::DROP + MARKS_REACH_LIMIT);
// The largest size an image is asked for, each way: beyond any image's level 0.
constexpr double ASKED_LIMIT = 1 << 20;

// The image's pixels that the part's crop takes, on the image's own (fractional) pixels.
QRectF cropIn(const ShownPart& part, const QImage& image)
{
    return QRectF(part.cropX * image.width(), part.cropY * image.height(),
                  part.cropW * image.width(), part.cropH * image.height());
}

// What an item's image is drawn from when no scaled copy serves: the level, or for a grey item
// the grey copy of it, of the whole level where that is kept, else of the part drawn. While its
// copy is being made (`passing`, a frame or two), the part drawn is made grey for that frame alone
// instead of keeping a grey level that the copy makes useless.
struct LevelSource
{
    ItemImages& images;
    DisplayHandle handle;
    const QImage& level;
    bool grey;
    bool passing;

    // The image to take `source` (in the level's pixels) from, and where `source` lies in it.
    std::pair<QImage, QRectF> take(const QRectF& source) const
    {
        if (!grey)
            return {level, source};
        if (passing) {
            const QRect needed = source.toAlignedRect() & level.rect();
            return {greyImage(level.copy(needed)), source.translated(-QPointF(needed.topLeft()))};
        }
        const GreyPart part = images.grey(handle, level, source.toAlignedRect());
        return {part.image, source.translated(-QPointF(part.origin))};
    }
};

// Draws the part `shown` of the crop `crop` of a level whose whole box on screen is `box`,
// mirrored within the box as the part says, taking only the pixels of the level that fall in
// that part.
void drawPart(QPainter& painter, const QRectF& box, const QRectF& shown, const LevelSource& from,
              const QRectF& crop, bool flipX, bool flipY)
{
    // A part thinner than this covers no pixel; leaving it out keeps the scale to it finite.
    constexpr double tiny = 1.0 / 1024;
    if (shown.width() < tiny || shown.height() < tiny)
        return;
    const bool mirrored = flipX || flipY;
    if (shown == box && !mirrored && !from.grey && crop == QRectF(from.level.rect())) {
        painter.drawImage(box, from.level);
        return;
    }
    const double sx = crop.width() / box.width();
    const double sy = crop.height() / box.height();
    // Where the shown part lies in the box, measured from the side that the crop's first column
    // (row) is drawn at.
    const double fromLeft = flipX ? box.right() - shown.right() : shown.left() - box.left();
    const double fromTop = flipY ? box.bottom() - shown.bottom() : shown.top() - box.top();
    const auto [image, source] =
        from.take(QRectF(crop.left() + fromLeft * sx, crop.top() + fromTop * sy, shown.width() * sx,
                         shown.height() * sy));
    if (!mirrored) {
        painter.drawImage(shown, image, source);
        return;
    }
    const QTransform was = painter.worldTransform();
    painter.setWorldTransform(QTransform(flipX ? -1 : 1, 0, 0, flipY ? -1 : 1,
                                         flipX ? shown.left() + shown.right() : 0,
                                         flipY ? shown.top() + shown.bottom() : 0) *
                              was);
    painter.drawImage(shown, image, source);
    painter.setWorldTransform(was);
}

// The colour a tiny item shows: the average of the shown part of a small level, in grey when the
// item is.
std::optional<QColor> tinyColour(const QImage& small, const ShownPart& part)
{
    if (small.isNull())
        return std::nullopt;
    const std::optional<QColor> average =
        averageColour(isWhole(part) ? small : small.copy(cropRect(part, small.size())));
    if (average && part.grey)
        return greyColour(*average);
    return average;
}

void restoreHints(QPainter& painter, QPainter::RenderHints hints)
{
    for (const QPainter::RenderHint hint :
         {QPainter::SmoothPixmapTransform, QPainter::Antialiasing})
        painter.setRenderHint(hint, hints.testFlag(hint));
}

// Draws a turned item's image from a level through its frame: the part of the frame within
// `bounds` (screen), with the crop and the mirror applied while drawing. Smooth, with soft edges,
// at every zoom.
void drawTurned(QPainter& painter, const Item& item, const QTransform& frame, const QRectF& bounds,
                const LevelSource& from, const QRectF& crop)
{
    bool invertible = false;
    const QTransform back = frame.inverted(&invertible);
    if (!invertible)
        return;
    const QRectF whole(0, 0, std::abs(item.w), std::abs(item.h));
    const QRectF part = back.mapRect(bounds) & whole;
    constexpr double tiny = 1.0 / 1024;
    if (part.width() < tiny * whole.width() || part.height() < tiny * whole.height())
        return;
    const bool flipX = item.flipX;
    const bool flipY = item.flipY;
    const double sx = crop.width() / whole.width();
    const double sy = crop.height() / whole.height();
    const double fromLeft = flipX ? whole.right() - part.right() : part.left();
    const double fromTop = flipY ? whole.bottom() - part.bottom() : part.top();
    const auto [source, sourcePart] =
        from.take(QRectF(crop.left() + fromLeft * sx, crop.top() + fromTop * sy, part.width() * sx,
                         part.height() * sy));
    const QTransform mirror(flipX ? -1 : 1, 0, 0, flipY ? -1 : 1, flipX ? whole.width() : 0,
                            flipY ? whole.height() : 0);
    const QRectF target = mirror.mapRect(part);
    const QTransform was = painter.worldTransform();
    const QPainter::RenderHints hints = painter.renderHints();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWorldTransform(mirror * frame * was);
    painter.drawImage(target, source, sourcePart);
    painter.setWorldTransform(was);
    restoreHints(painter, hints);
}

// Where a turned item's scaled copy (shownCopy: its turned frame's bounds, the frame's centre at
// its own) is drawn: on whole device pixels, the frame's centre within half a pixel of its place.
QPointF turnedCopyAt(const QTransform& frame, const Item& item, const QImage& copy, double dpr)
{
    const QPointF centre = frame.map(QPointF(std::abs(item.w) / 2, std::abs(item.h) / 2)) * dpr;
    const QPointF corner = centre - QPointF(copy.width() / 2.0, copy.height() / 2.0);
    return QPointF(std::floor(corner.x() + 0.5), std::floor(corner.y() + 0.5)) / dpr;
}

// Fills a turned item's frame (within the board) with one colour.
void fillTurned(QPainter& painter, const Item& item, const QTransform& frame, const QColor& colour)
{
    const QTransform was = painter.worldTransform();
    const QPainter::RenderHints hints = painter.renderHints();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWorldTransform(frame * was);
    painter.fillRect(QRectF(0, 0, std::abs(item.w), std::abs(item.h)), colour);
    painter.setWorldTransform(was);
    restoreHints(painter, hints);
}

} // namespace

bool isTiny(const QRectF& box, double devicePixelRatio)
{
    return box.width() * devicePixelRatio <= TINY_ITEM &&
           box.height() * devicePixelRatio <= TINY_ITEM;
}

QRectF drawnBox(const QRectF& exactBox, double devicePixelRatio)
{
    QRectF box = onWholePixels(exactBox);
    const double pixel = 1 / devicePixelRatio;
    if (box.width() < pixel)
        box.setWidth(pixel);
    if (box.height() < pixel)
        box.setHeight(pixel);
    return box;
}

QSizeF askedSize(const Item& item, const View& view, double devicePixelRatio)
{
    const QRectF exactBox = screenRect(item, view);
    if (isTiny(exactBox, devicePixelRatio))
        return exactBox.size() * devicePixelRatio;
    const QSizeF frame = item.rotation == 0
                             ? drawnBox(exactBox, devicePixelRatio).size()
                             : QSizeF(std::abs(item.w) * view.zoom, std::abs(item.h) * view.zoom);
    // The shown part fills the frame: the whole image is as much larger as the crop is smaller.
    const double width = frame.width() * devicePixelRatio / item.cropW;
    const double height = frame.height() * devicePixelRatio / item.cropH;
    return QSizeF(std::min(width, ASKED_LIMIT), std::min(height, ASKED_LIMIT));
}

std::optional<QColor> averageColour(const QImage& image)
{
    constexpr int SMALL = 64;
    if (image.isNull() || image.width() > SMALL || image.height() > SMALL)
        return std::nullopt;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    quint64 sum[4] = {};
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            sum[0] += quint64(qRed(line[x]));
            sum[1] += quint64(qGreen(line[x]));
            sum[2] += quint64(qBlue(line[x]));
            sum[3] += quint64(qAlpha(line[x]));
        }
    }
    const quint64 count = quint64(pixels.width()) * quint64(pixels.height());
    const auto mean = [count](quint64 total) { return int((total + count / 2) / count); };
    return QColor::fromRgba(
        qUnpremultiply(qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]))));
}

QTransform itemFrameOnScreen(const Item& item, const View& view)
{
    return itemFrame(item) * QTransform(view.zoom, 0, 0, view.zoom, view.x, view.y);
}

void drawItems(QPainter& painter, const ItemScene& scene, ItemShadows& shadows, ItemImages& images,
               const ItemMarks& marks)
{
    const Palette& palette = Palette::instance();
    const View& view = scene.view;
    const double dpr = scene.devicePixelRatio;
    // Marks reach beyond an item's box: shadow below, outline and handles around it.
    const double reach = ItemShadows::BLUR + ItemShadows::DROP +
                         std::clamp(scene.marksReach, 0.0, MARKS_REACH_LIMIT);
    const QRectF visible = QRectF(scene.area).adjusted(-reach, -reach, reach, reach);
    // Boxes are cut a margin beyond the board: their shadows, outlines and images look the same
    // on the board and cost what the board shows, whatever their size.
    const QRectF bounds =
        QRectF(scene.board).adjusted(-CUT_MARGIN, -CUT_MARGIN, CUT_MARGIN, CUT_MARGIN);
    const QColor placeholder = palette.color(PaletteRole::GridDot);
    shadows.setColour(palette.color(PaletteRole::ItemShadow));
    const double opacity = painter.opacity();

    // Per image, within this paint: its asset (items of one image mostly share one copy of its
    // id) and, for tiny items, the colour each shown part of it shows (none when it failed).
    QHash<std::pair<const QChar*, qsizetype>, AssetTable::const_iterator> assetOf;
    QHash<std::pair<quint64, ShownPart>, std::optional<QColor>> tinyColours;
    const auto findAsset = [&](const QString& id) {
        const std::pair key(id.constData(), id.size());
        const auto known = assetOf.constFind(key);
        if (known != assetOf.constEnd())
            return *known;
        const auto found = scene.assets.constFind(id);
        assetOf.insert(key, found);
        return found;
    };
    const qsizetype count =
        scene.candidates ? qsizetype(scene.candidates->size()) : scene.items.size();
    for (qsizetype n = 0; n < count; ++n) {
        const Item& item = scene.items[scene.candidates ? (*scene.candidates)[std::size_t(n)] : n];
        const QRectF exactBox = screenRect(item, view);
        if (!isFinite(exactBox))
            continue;
        // Whole pixels: the image is copied to them, and the outline 1 px outside them is then a
        // crisp 2 px line at any zoom instead of a smear across three.
        const QRectF box = drawnBox(exactBox, dpr);
        if (!box.intersects(visible))
            continue;
        const QRectF shown = cutTo(box, bounds);
        const auto asset = findAsset(item.assetId);
        const ShownPart part = shownPartOf(item);
        const bool turned = item.rotation != 0;
        // An item is faded as one: its shadow, its image and its placeholder.
        const bool faded = item.opacity < 1;
        if (faded)
            painter.setOpacity(opacity * item.opacity);

        if (isTiny(exactBox, dpr)) {
            std::optional<QColor> colour;
            if (asset != scene.assets.constEnd()) {
                const std::pair key(asset->url().key, part);
                auto known = tinyColours.find(key);
                if (known == tinyColours.end()) {
                    const ImageLookup found =
                        images.image(asset->url(), askedSize(item, view, dpr));
                    std::optional<QColor> average = tinyColour(found.image, part);
                    if (!average && !found.failed)
                        average = placeholder;
                    known = tinyColours.insert(key, average);
                }
                colour = *known;
            }
            // At least one pixel (the drawn box), so that a board of specks stays visible.
            if (colour)
                painter.fillRect(shown, *colour);
            if (faded)
                painter.setOpacity(opacity);
            if (marks)
                marks(painter, item, box, shown, visible);
            continue;
        }

        const QTransform frame = turned ? itemFrameOnScreen(item, view) : QTransform();
        if (turned)
            shadows.drawTurned(painter, frame, QSizeF(std::abs(item.w), std::abs(item.h)), bounds);
        else
            shadows.draw(painter, shown);

        if (asset != scene.assets.constEnd()) {
            const ImageLookup found = images.image(asset->url(), askedSize(item, view, dpr));
            // The size of the item's frame on screen, which its scaled copy fills.
            const QSizeF frameSize =
                turned ? QSizeF(std::abs(item.w) * view.zoom, std::abs(item.h) * view.zoom)
                       : box.size();
            const bool fits = frameSize.width() < COPY_EXTENT && frameSize.height() < COPY_EXTENT;
            const QRect pixels = fits && !turned ? box.toRect() : QRect();
            const QSize device = !fits    ? QSize()
                                 : turned ? (frameSize * dpr).toSize()
                                          : (QSizeF(pixels.size()) * dpr).toSize();
            const bool copied = !found.image.isNull() && view.zoom < 3 && !device.isEmpty() &&
                                qint64(device.width()) * device.height() <= SCALED_LIMIT;
            const QImage* exact =
                copied ? images.scaled(asset->url(), found.image, part, device, dpr) : nullptr;
            // The level itself, in grey for a grey item, when no scaled copy serves.
            const QImage& level = found.image;
            const LevelSource from{images, asset->url(), level, part.grey, copied};
            if (turned) {
                if (exact)
                    painter.drawImage(turnedCopyAt(frame, item, *exact, dpr), *exact);
                else if (!level.isNull())
                    drawTurned(painter, item, frame, bounds, from, cropIn(part, level));
                else if (!found.failed)
                    fillTurned(painter, item, frame, placeholder);
            } else if (exact) {
                painter.drawImage(pixels.topLeft(), *exact);
            } else if (copied) {
                // Until its smooth copy is made, a quick one that is redrawn when that arrives.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                drawPart(painter, QRectF(pixels), QRectF(pixels), from, cropIn(part, level),
                         part.flipX, part.flipY);
            } else if (!level.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, view.zoom < 3);
                drawPart(painter, box, shown, from, cropIn(part, level), part.flipX, part.flipY);
            } else if (!found.failed) {
                painter.fillRect(shown, placeholder);
            }
        }
        if (faded)
            painter.setOpacity(opacity);

        if (marks)
            marks(painter, item, box, shown, visible);
    }
}
