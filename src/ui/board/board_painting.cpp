// Drawing of the board view: background and dot grid, items with their shadows, outlines and
// handles, the empty-board hint and the context menu.
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "ui/board/palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Images drawn larger than this many device pixels are scaled while drawing, clipped to the
// screen, instead of being kept at their size on screen.
constexpr qint64 kScaledLimit = 2048 * 2048;
// Boxes with a side this long or longer are never copied at their size on screen, and their
// pixels are not counted (they might not fit an int).
constexpr double kCopyExtent = 1 << 20;
// How far beyond the board an item's box is kept before it is cut. A box is cut only when it
// reaches this far out while its marks show on the board, so it is longer than any box whose
// shadow is made for its size: cutting never makes a new shadow image while the board pans.
// The marks of the cut edges (the shadow's falloff, the outline) stay out of sight.
constexpr double kCutMargin = 256;
static_assert(kCutMargin >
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

constexpr double kLineHeight = 1.4;

double keyCapWidth(const QString& label)
{
    return QFontMetricsF(pixelFont(11)).horizontalAdvance(label) + 2 * 5 + 2;
}

double keyCapHeight()
{
    return 11 * kLineHeight + 2 * 1 + 1 + 2;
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
    painter.setBrush(palette.color(QStringLiteral("--kbd-border")));
    painter.drawRoundedRect(box, 3, 3);
    painter.setBrush(palette.color(QStringLiteral("--kbd")));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -2), 2, 2);
    painter.setFont(pixelFont(11));
    painter.setPen(palette.color(QStringLiteral("--text")));
    painter.drawText(box.adjusted(1, 1, -1, -2), Qt::AlignCenter, label);
    painter.restore();
}

} // namespace

void BoardView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QColor board = Palette::instance().color(QStringLiteral("--board"));
    // After a pan only the strips that came into view are painted, and after an image arrives
    // only where it shows: each part on its own, since the rectangle around two strips at right
    // angles is the whole board. Many small parts are painted as the rectangle around them, which
    // costs less than going over every item for each.
    constexpr int MOST_PARTS = 16;
    const QRegion region =
        event->region().rectCount() > MOST_PARTS ? QRegion(event->rect()) : event->region();
    for (const QRect& area : region) {
        painter.setClipRect(area);
        painter.fillRect(area, board);
        if (!m_doc)
            continue;
        paintGrid(painter, area);
        paintItems(painter, area);
    }
    painter.setClipping(false);
    m_scaled.endPaint();
    if (!m_doc)
        return;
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
        const QColor colour = Palette::instance().color(QStringLiteral("--grid-dot"));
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
    const Palette& palette = Palette::instance();
    const View& view = m_doc->view();
    const QString handles = handlesFor();
    const Selection& selection = m_doc->selection();
    const AssetTable& assets = m_doc->assets();
    const double dpr = devicePixelRatioF();
    // Marks reach beyond an item's box: shadow below, outline and handles around it.
    constexpr double reach = ItemShadows::BLUR + ItemShadows::DROP + HANDLE_REACH;
    const QRectF visible = QRectF(area).adjusted(-reach, -reach, reach, reach);
    // Boxes are cut a margin beyond the board: their shadows, outlines and images look the same
    // on the board and cost what the board shows, whatever their size.
    const QRectF bounds = QRectF(rect()).adjusted(-kCutMargin, -kCutMargin, kCutMargin, kCutMargin);
    const QColor accent = palette.color(QStringLiteral("--accent"));
    const QColor placeholder = palette.color(QStringLiteral("--grid-dot"));
    m_shadows.setColour(palette.color(QStringLiteral("--item-shadow")));

    for (const Item& item : m_doc->items()) {
        const QRectF exactBox = screenRect(item, view);
        if (!isFinite(exactBox))
            continue;
        // Whole pixels: the image is copied to them, and the outline 1 px outside them is then a
        // crisp 2 px line at any zoom instead of a smear across three.
        const QRectF box = onWholePixels(exactBox);
        if (!box.intersects(visible) && !(box.isEmpty() && visible.contains(box.topLeft())))
            continue;
        const QRectF shown = cutTo(box, bounds);

        m_shadows.draw(painter, shown);

        const auto asset = assets.constFind(item.assetId);
        if (asset != assets.constEnd()) {
            const ImageCache::Lookup found = m_cache.image(asset->url(), box.size() * dpr);
            const bool fits = box.width() < kCopyExtent && box.height() < kCopyExtent;
            const QRect pixels = fits ? box.toRect() : QRect();
            const QSize device = (QSizeF(pixels.size()) * dpr).toSize();
            const bool copied = !found.image.isNull() && view.zoom < 3 && !device.isEmpty() &&
                                qint64(device.width()) * device.height() <= kScaledLimit;
            const QImage* exact =
                copied ? m_scaled.scaled(asset->url(), found.image, device, dpr) : nullptr;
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

        if (selection.contains(item.id)) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            // 1 px gap, then a 2 px line: the stroke is centred 2 px outside the box.
            painter.drawRect(shown.adjusted(-2, -2, 2, 2));
            painter.restore();
        }
        if (item.id == handles) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(accent, 1.5));
            painter.setBrush(Qt::white);
            // Handles sit on the box's own corners; those off the board are not drawn.
            for (const Corner corner : CORNERS) {
                const QRectF square = handleRect(box, corner);
                if (square.intersects(visible))
                    painter.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
            }
            painter.restore();
        }
    }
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
         palette.color(QStringLiteral("--text")),
         1.0,
         0},
        {{{QStringLiteral("or drop image files here") + dot},
          {QStringLiteral("Ctrl"), true},
          {QStringLiteral(" + ")},
          {QStringLiteral("O"), true},
          {QStringLiteral(" to open")}},
         13,
         palette.color(QStringLiteral("--text-dim")),
         1.0,
         8},
        {{{QStringLiteral("Drag to pan") + dot + QStringLiteral("Wheel to zoom") + dot +
           QStringLiteral("Drag corners to resize")}},
         12,
         palette.color(QStringLiteral("--text-dim")),
         0.75,
         8 + 6},
    };

    const auto lineHeight = [](const Line& line) {
        const bool hasKey = std::any_of(line.segments.cbegin(), line.segments.cend(),
                                        [](const Segment& s) { return s.key; });
        return std::max(line.size * kLineHeight, hasKey ? keyCapHeight() : 0.0);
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
