// Drawing of the board view: background and dot grid, the items (as item_drawing.h draws every
// board) with the selection's outlines and handles, the empty-board hint and the context menu.
#include "drawing/item_drawing.h"
#include "drawing/palette.h"
#include "ui/board/board_geometry.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

static_assert(HANDLE_REACH <= MARKS_REACH_LIMIT);

// The board's images come from the image cache, each scaled to its size on screen by a worker
// before it is copied; an animation's frames come from the board's animations, already at their
// size on screen.
class CachedImages final : public ItemImages
{
public:
    CachedImages(ImageCache& cache, ScaledImages& scaled, GreyLevels& grey, Animations& animations)
        : m_cache(cache), m_scaled(scaled), m_grey(grey), m_animations(animations)
    {}

    ImageLookup image(DisplayHandle handle, QSizeF onScreen) override
    {
        ImageLookup found = m_cache.image(handle, onScreen);
        if (found.failed || found.image.isNull() || m_animations.paused())
            return found;
        const DisplayHandle shared = m_cache.sharedHandle(handle);
        if (m_animations.isStill(shared))
            return found;
        const std::optional<Blob> blob = BlobStore::instance().find(handle);
        if (!blob)
            return found;
        if (std::optional<QImage> frame = m_animations.frame(shared, blob->bytes, onScreen)) {
            m_frames.insert(frame->cacheKey());
            found.image = std::move(*frame);
            found.final = true;
        }
        return found;
    }
    const QImage* scaled(DisplayHandle handle, const QImage& source, const ShownPart& part,
                         QSize size, qreal ratio) override
    {
        // A frame is shown once: scaling it on a worker would cost more than it saves. It is drawn
        // from its level as it is, or scaled on the fly.
        if (m_frames.contains(source.cacheKey()))
            return source.size() == size && isWhole(part) ? &source : nullptr;
        return m_scaled.scaled(m_cache.sharedHandle(handle), source, size, ratio, part);
    }
    GreyPart grey(DisplayHandle, const QImage& level, const QRect& part) override
    {
        return m_grey.grey(level, part);
    }

private:
    ImageCache& m_cache;
    ScaledImages& m_scaled;
    GreyLevels& m_grey;
    Animations& m_animations;
    QSet<qint64> m_frames;
};

// The outline and handles of a turned item, turned with it: the same 2 px line 1 px outside its
// box and the same squares over its corners as an upright item has.
void paintTurnedMarks(QPainter& on, const Item& item, const View& view, bool selected, bool handles,
                      const QRectF& visible, const QColor& accent)
{
    const QTransform frame = screenFrame(item, view);
    const QRectF box = frameOnScreen(item, view);
    on.save();
    on.setRenderHint(QPainter::Antialiasing);
    on.setTransform(frame, true);
    if (selected) {
        on.setPen(QPen(accent, 2));
        on.setBrush(Qt::NoBrush);
        on.drawRect(box.adjusted(-2, -2, 2, 2));
    }
    if (handles) {
        on.setPen(QPen(accent, 1.5));
        on.setBrush(Qt::white);
        for (const Corner corner : CORNERS) {
            const QRectF square = handleRect(box, corner);
            if (frame.mapRect(square).intersects(visible))
                on.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
        }
    }
    on.restore();
}

struct Segment
{
    QString text;
    bool key = false;
};

QFont pixelFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

constexpr double LINE_HEIGHT = 1.4;

double keyCapWidth(const QString& label)
{
    return QFontMetricsF(pixelFont(11)).horizontalAdvance(label) + 2 * 5 + 2;
}

double keyCapHeight()
{
    return 11 * LINE_HEIGHT + 2 * 1 + 1 + 2;
}

double lineWidth(const QList<Segment>& segments, const QFont& font)
{
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const Segment& s : segments)
        width += s.key ? keyCapWidth(s.text) : metrics.horizontalAdvance(s.text);
    return width;
}

void drawKeyCap(QPainter& painter, const QRectF& box, const QString& label)
{
    const Palette& palette = Palette::instance();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The border is a filled outer shape under the fill, so its bottom can be 2 px thick.
    painter.setBrush(palette.color(PaletteRole::KbdBorder));
    painter.drawRoundedRect(box, 3, 3);
    painter.setBrush(palette.color(PaletteRole::Kbd));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -2), 2, 2);
    painter.setFont(pixelFont(11));
    painter.setPen(palette.color(PaletteRole::Text));
    painter.drawText(box.adjusted(1, 1, -1, -2), Qt::AlignCenter, label);
    painter.restore();
}

} // namespace

void BoardView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QColor board = Palette::instance().color(PaletteRole::Board);
    // After a pan only the strips that came into view are painted, and after an image arrives
    // only where it shows: each part on its own, since the rectangle around two strips at right
    // angles is the whole board. Many small parts are painted as the rectangle around them, which
    // costs less than going over every item for each.
    constexpr int MOST_PARTS = 16;
    const QRegion region =
        event->region().rectCount() > MOST_PARTS ? QRegion(event->rect()) : event->region();
    // A sample for the loupe is no paint of the screen: what the cache keeps as shown stays.
    if (!m_sampling)
        m_cache.beginPaint();
    for (const QRect& area : region) {
        painter.setClipRect(area);
        painter.fillRect(area, board);
        if (!m_doc)
            continue;
        paintGrid(painter, area);
        paintItems(painter, area);
        if (m_crop)
            paintCrop(painter);
    }
    painter.setClipping(false);
    if (!m_sampling) {
        m_cache.endPaint();
        m_scaled.endPaint();
        m_grey.endPaint();
        m_animations.endPaint();
        // What the board shows may have changed under the loupe.
        if (m_picking)
            resampleLater();
    }
    if (!m_doc)
        return;
    if (m_fillPending)
        fillSmallLevels();
    if (m_doc->items().isEmpty())
        paintHint(painter);
    if (m_menu)
        m_menu->paint(painter, m_hoveredEntry);
}

void BoardView::paintGrid(QPainter& painter, const QRect& area)
{
    if (m_dot.isNull()) {
        // A disc solid out to 1 px that fades out at 1.2 px, drawn once and stamped per cell.
        QImage dot(4, 4, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        const QColor colour = Palette::instance().color(PaletteRole::GridDot);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Coverage of the pixel by the disc, sampled on a 4 x 4 grid inside it.
                double covered = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        const double r = std::hypot(x + (sx + 0.5) / 4 - 2, y + (sy + 0.5) / 4 - 2);
                        covered += r <= 1 ? 1 : r >= 1.2 ? 0 : (1.2 - r) / 0.2;
                    }
                }
                QColor c = colour;
                c.setAlphaF(covered / 16);
                dot.setPixelColor(x, y, c);
            }
        }
        m_dot = QPixmap::fromImage(dot);
    }
    const View& view = m_doc->view();
    const double s = gridSpacing(view.zoom);
    const double ox = std::fmod(std::fmod(view.x, s) + s, s);
    const double oy = std::fmod(std::fmod(view.y, s) + s, s);
    const double firstX = ox - s / 2 + std::floor((area.left() - (ox - s / 2)) / s) * s;
    const double firstY = oy - s / 2 + std::floor((area.top() - (oy - s / 2)) / s) * s;
    // Every row of dots is the same: stamp one row, then copy it down the board.
    QImage row(area.width() + 4, m_dot.height(), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    QPainter stamp(&row);
    for (double cx = firstX; cx < area.right() + 2; cx += s)
        stamp.drawPixmap(QPointF(std::round(cx) - area.left(), 0), m_dot);
    stamp.end();
    for (double cy = firstY; cy < area.bottom() + 2; cy += s)
        painter.drawImage(QPointF(area.left() - 2, std::round(cy) - 2), row);
}

void BoardView::paintItems(QPainter& painter, const QRect& area)
{
    const QString handles = handlesFor();
    const Selection& selection = m_doc->selection();
    const QColor accent = Palette::instance().color(PaletteRole::Accent);
    const QString cropped = m_crop ? m_crop->original.id : QString();
    const View& view = m_doc->view();
    const ItemMarks marks = [&](QPainter& on, const Item& item, const QRectF& box,
                                const QRectF& shown, const QRectF& visible) {
        // Crop mode draws its own frame and handles.
        if (item.id == cropped)
            return;
        if (item.rotation != 0) {
            paintTurnedMarks(on, item, view, selection.contains(item.id), item.id == handles,
                             visible, accent);
            return;
        }
        if (selection.contains(item.id)) {
            on.save();
            on.setRenderHint(QPainter::Antialiasing);
            on.setPen(QPen(accent, 2));
            on.setBrush(Qt::NoBrush);
            // 1 px gap, then a 2 px line: the stroke is centred 2 px outside the box.
            on.drawRect(shown.adjusted(-2, -2, 2, 2));
            on.restore();
        }
        if (item.id == handles) {
            on.save();
            on.setRenderHint(QPainter::Antialiasing);
            on.setPen(QPen(accent, 1.5));
            on.setBrush(Qt::white);
            // Handles sit on the box's own corners; those off the board are not drawn.
            for (const Corner corner : CORNERS) {
                const QRectF square = handleRect(box, corner);
                if (square.intersects(visible))
                    on.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
            }
            on.restore();
        }
    };
    CachedImages images(m_cache, m_scaled, m_grey, m_animations);
    // A paint of the whole board while the index is not made for its items goes over every item
    // as it is: that costs less than making the index, which waits for a paint of a part.
    const bool everyItem = area == rect() && !m_indexedItems.isSharedWith(m_doc->items());
    std::vector<qsizetype> near = everyItem ? std::vector<qsizetype>() : itemsNear(QRectF(area));
    // In crop mode the cropped item is drawn as the crop is now, wherever that reaches.
    ItemList items = m_doc->items();
    if (m_crop) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].id != cropped)
                continue;
            items[i] = m_crop->shown;
            const auto at = std::lower_bound(near.begin(), near.end(), i);
            if (!everyItem && (at == near.end() || *at != i))
                near.insert(at, i);
        }
    }
    const ItemScene scene{.items = items,
                          .assets = m_doc->assets(),
                          .view = m_doc->view(),
                          .board = rect(),
                          .area = area,
                          .devicePixelRatio = devicePixelRatioF(),
                          .candidates = everyItem ? nullptr : &near,
                          .marksReach = HANDLE_REACH};
    // Without a selection no item has marks, and a large board is not asked about each.
    drawItems(painter, scene, m_shadows, images,
              selection.isEmpty() && handles.isEmpty() ? ItemMarks() : marks);
}

void BoardView::paintHint(QPainter& painter)
{
    const Palette& palette = Palette::instance();
    const QString dot = QStringLiteral(" \u00B7 ");
    struct Line
    {
        QList<Segment> segments;
        int size;
        QColor colour;
        double opacity;
        double spaceAbove;
    };
    const QList<Line> lines = {
        {{{QStringLiteral("Paste an image with ")},
          {QStringLiteral("Ctrl"), true},
          {QStringLiteral(" + ")},
          {QStringLiteral("V"), true}},
         18,
         palette.color(PaletteRole::Text),
         1.0,
         0},
        {{{QStringLiteral("or drop image files here") + dot},
          {QStringLiteral("Ctrl"), true},
          {QStringLiteral(" + ")},
          {QStringLiteral("O"), true},
          {QStringLiteral(" to open")}},
         13,
         palette.color(PaletteRole::TextDim),
         1.0,
         8},
        {{{QStringLiteral("Drag to pan") + dot + QStringLiteral("Wheel to zoom") + dot +
           QStringLiteral("Drag corners to resize")}},
         12,
         palette.color(PaletteRole::TextDim),
         0.75,
         8 + 6},
    };

    const auto lineHeight = [](const Line& line) {
        const bool hasKey = std::any_of(line.segments.cbegin(), line.segments.cend(),
                                        [](const Segment& s) { return s.key; });
        return std::max(line.size * LINE_HEIGHT, hasKey ? keyCapHeight() : 0.0);
    };
    double total = 0;
    for (const Line& line : lines)
        total += line.spaceAbove + lineHeight(line);

    painter.save();
    double top = (height() - total) / 2;
    for (const Line& line : lines) {
        top += line.spaceAbove;
        const double h = lineHeight(line);
        const QFont font = pixelFont(line.size);
        const QFontMetricsF metrics(font);
        double left = (width() - lineWidth(line.segments, font)) / 2;
        painter.setOpacity(line.opacity);
        for (const Segment& segment : line.segments) {
            if (segment.key) {
                const double w = keyCapWidth(segment.text);
                drawKeyCap(painter, QRectF(left, top + (h - keyCapHeight()) / 2, w, keyCapHeight()),
                           segment.text);
                left += w;
                continue;
            }
            const double w = metrics.horizontalAdvance(segment.text);
            painter.setFont(font);
            painter.setPen(line.colour);
            painter.drawText(QRectF(left, top, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter,
                             segment.text);
            left += w;
        }
        top += h;
    }
    painter.restore();
}

void BoardView::fillSmallLevels()
{
    m_fillPending = false;
    const AssetTable& assets = m_doc->assets();
    QSet<QString> seen;
    QList<DisplayHandle> handles;
    for (const Item& item : m_doc->items()) {
        if (seen.size() == assets.size())
            break;
        const auto asset = assets.constFind(item.assetId);
        if (asset != assets.constEnd() && !seen.contains(item.assetId)) {
            seen.insert(item.assetId);
            handles.append(asset->url());
        }
    }
    m_cache.fillSmall(handles);
}
