#include "ui/board/item_drawing.h"

#include "ui/board/board_geometry.h"
#include "ui/board/item_shadows.h"
#include "ui/board/palette.h"

#include <QHash>
#include <QPainter>

#include <algorithm>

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
              ItemShadows::WHOLE_LIMIT + ItemShadows::BLUR + ItemShadows::DROP + HANDLE_REACH);

// Draws the part `shown` of an image whose whole box on screen is `box`, taking only the pixels
// of the image that fall in that part.
void drawPart(QPainter& painter, const QRectF& box, const QRectF& shown, const QImage& image)
{
    // A part thinner than this covers no pixel; leaving it out keeps the scale to it finite.
    constexpr double tiny = 1.0 / 1024;
    if (shown.width() < tiny || shown.height() < tiny)
        return;
    if (shown == box) {
        painter.drawImage(box, image);
        return;
    }
    const double sx = image.width() / box.width();
    const double sy = image.height() / box.height();
    const QRectF source((shown.left() - box.left()) * sx, (shown.top() - box.top()) * sy,
                        shown.width() * sx, shown.height() * sy);
    painter.drawImage(shown, image, source);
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

QSizeF askedSize(const QRectF& exactBox, double devicePixelRatio)
{
    const QRectF box =
        isTiny(exactBox, devicePixelRatio) ? exactBox : drawnBox(exactBox, devicePixelRatio);
    return box.size() * devicePixelRatio;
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

void drawItems(QPainter& painter, const ItemScene& scene, ItemShadows& shadows, ItemImages& images,
               const ItemMarks& marks)
{
    const Palette& palette = Palette::instance();
    const View& view = scene.view;
    const double dpr = scene.devicePixelRatio;
    // Marks reach beyond an item's box: shadow below, outline and handles around it.
    constexpr double reach = ItemShadows::BLUR + ItemShadows::DROP + HANDLE_REACH;
    const QRectF visible = QRectF(scene.area).adjusted(-reach, -reach, reach, reach);
    // Boxes are cut a margin beyond the board: their shadows, outlines and images look the same
    // on the board and cost what the board shows, whatever their size.
    const QRectF bounds =
        QRectF(scene.board).adjusted(-CUT_MARGIN, -CUT_MARGIN, CUT_MARGIN, CUT_MARGIN);
    const QColor placeholder = palette.color(PaletteRole::GridDot);
    shadows.setColour(palette.color(PaletteRole::ItemShadow));

    // Per image, within this paint: its asset (items of one image mostly share one copy of its
    // id) and, for tiny items, the colour they show (none when it failed).
    QHash<std::pair<const QChar*, qsizetype>, AssetTable::const_iterator> assetOf;
    QHash<quint64, std::optional<QColor>> tinyColours;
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

        if (isTiny(exactBox, dpr)) {
            std::optional<QColor> colour;
            if (asset != scene.assets.constEnd()) {
                const quint64 key = asset->url().key;
                auto known = tinyColours.find(key);
                if (known == tinyColours.end()) {
                    const ImageCache::Lookup found =
                        images.image(asset->url(), askedSize(exactBox, dpr));
                    std::optional<QColor> average = averageColour(found.image);
                    if (!average && !found.failed)
                        average = placeholder;
                    known = tinyColours.insert(key, average);
                }
                colour = *known;
            }
            // At least one pixel (the drawn box), so that a board of specks stays visible.
            if (colour)
                painter.fillRect(shown, *colour);
            if (marks)
                marks(painter, item, box, shown, visible);
            continue;
        }

        shadows.draw(painter, shown);

        if (asset != scene.assets.constEnd()) {
            const ImageCache::Lookup found = images.image(asset->url(), askedSize(exactBox, dpr));
            const bool fits = box.width() < COPY_EXTENT && box.height() < COPY_EXTENT;
            const QRect pixels = fits ? box.toRect() : QRect();
            const QSize device = (QSizeF(pixels.size()) * dpr).toSize();
            const bool copied = !found.image.isNull() && view.zoom < 3 && !device.isEmpty() &&
                                qint64(device.width()) * device.height() <= SCALED_LIMIT;
            const QImage* exact =
                copied ? images.scaled(asset->url(), found.image, device, dpr) : nullptr;
            if (exact) {
                painter.drawImage(pixels.topLeft(), *exact);
            } else if (copied) {
                // Until its smooth copy is made, a quick one that is redrawn when that arrives.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(QRectF(pixels), found.image);
            } else if (!found.image.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, view.zoom < 3);
                drawPart(painter, box, shown, found.image);
            } else if (!found.failed) {
                painter.fillRect(shown, placeholder);
            }
        }

        if (marks)
            marks(painter, item, box, shown, visible);
    }
}
