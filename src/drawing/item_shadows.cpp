#include "drawing/item_shadows.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Turned shadows up to this many bytes are made once per size and turn; larger ones are drawn
// piece by piece at every paint.
constexpr qint64 TURNED_BYTES = qint64(4) << 20;
// The most per-size shadows kept, and the most bytes they take; a board with more distinct small
// sizes starts over.
constexpr qsizetype WHOLE_ENTRIES = 4096;
constexpr qint64 WHOLE_BYTES = qint64(64) << 20;
// Each side of a large shadow's corner piece: the blur outside the box plus as much inside it.
constexpr int PIECE = 2 * ItemShadows::BLUR;
constexpr int STRIP = 256;

qint64 bytesOf(const QPixmap& pixmap)
{
    return qint64(pixmap.width()) * pixmap.height() * 4;
}

// The opacity profile across a box of `length` pixels blurred by three box passes, which
// approximate the gaussian of a 10 px blur. A blurred rectangle is the product of its two profiles.
std::vector<double> profile(int length)
{
    const int total = length + 2 * ItemShadows::BLUR;
    std::vector<double> values(total, 0.0);
    for (int i = ItemShadows::BLUR; i < ItemShadows::BLUR + length; ++i)
        values[i] = 1.0;
    const int radius = ItemShadows::BLUR / 3;
    std::vector<double> next(total);
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < total; ++i) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int j = i + k;
                sum += (j >= 0 && j < total) ? values[j] : 0.0;
            }
            next[i] = sum / (2 * radius + 1);
        }
        values.swap(next);
    }
    return values;
}

QImage shadowImage(int width, int height, const QColor& colour, bool hollow = true)
{
    const std::vector<double> across = profile(width);
    const std::vector<double> down = profile(height);
    QImage image(int(across.size()), int(down.size()), QImage::Format_ARGB32_Premultiplied);
    const double alpha = colour.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = int(std::lround(255 * alpha * across[x] * down[y]));
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    if (!hollow)
        return image;
    // A shadow is cast around its item, never seen through it: the box's own pixels stay clear,
    // so the transparent parts of an image show the board behind it.
    const int top = ItemShadows::BLUR - int(ItemShadows::DROP);
    for (int y = std::max(top, 0); y < std::min(top + height, image.height()); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + ItemShadows::BLUR, line + ItemShadows::BLUR + width, QRgb(0));
    }
    return image;
}

} // namespace

void ItemShadows::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    m_whole.clear();
    m_middles.clear();
    m_turned.clear();
    m_corners = {};
    m_edges = {};
    m_bytes = 0;
}

const QPixmap& ItemShadows::wholeShadow(int width, int height, bool hollow)
{
    const quint64 key = (quint64(!hollow) << 63) | (quint64(width) << 32) | quint64(height);
    auto it = m_whole.find(key);
    if (it == m_whole.end()) {
        if (m_whole.size() >= WHOLE_ENTRIES || m_bytes > WHOLE_BYTES) {
            m_whole.clear();
            m_middles.clear();
            m_turned.clear();
            m_bytes = piecesBytes();
        }
        it = m_whole.insert(key, QPixmap::fromImage(shadowImage(width, height, m_colour, hollow)));
        m_bytes += bytesOf(*it);
    }
    return *it;
}

qint64 ItemShadows::piecesBytes() const
{
    qint64 bytes = 0;
    for (const QPixmap& piece : m_corners)
        bytes += bytesOf(piece);
    for (const QPixmap& piece : m_edges)
        bytes += bytesOf(piece);
    return bytes;
}

void ItemShadows::buildPieces()
{
    // A box as large as two pieces: its shadow's quarters are the corners, its middle rows and
    // columns the edges, exactly as for any larger box.
    const QImage full = shadowImage(2 * PIECE, 2 * PIECE, m_colour);
    const int size = full.width();
    const int mid = size / 2;
    m_corners = {QPixmap::fromImage(full.copy(0, 0, mid, mid)),
                 QPixmap::fromImage(full.copy(mid, 0, size - mid, mid)),
                 QPixmap::fromImage(full.copy(0, mid, mid, size - mid)),
                 QPixmap::fromImage(full.copy(mid, mid, size - mid, size - mid))};
    const QImage column = full.copy(mid, 0, 1, size);
    const QImage row = full.copy(0, mid, size, 1);
    const auto strip = [](const QImage& source, QRect part, QSize repeated) {
        return QPixmap::fromImage(source.copy(part).scaled(repeated));
    };
    m_edges = {strip(column, QRect(0, 0, 1, mid), QSize(STRIP, mid)),
               strip(column, QRect(0, mid, 1, size - mid), QSize(STRIP, size - mid)),
               strip(row, QRect(0, 0, mid, 1), QSize(mid, STRIP)),
               strip(row, QRect(mid, 0, size - mid, 1), QSize(size - mid, STRIP))};
    m_bytes += piecesBytes();
}

void ItemShadows::draw(QPainter& painter, const QRectF& box)
{
    const QRect shadowBox = box.translated(0, DROP).toAlignedRect();
    const int w = shadowBox.width();
    const int h = shadowBox.height();
    const QPoint origin = shadowBox.topLeft() - QPoint(BLUR, BLUR);
    if (w <= WHOLE_LIMIT && h <= WHOLE_LIMIT) {
        painter.drawPixmap(origin, wholeShadow(w, h));
        return;
    }
    if (w < 2 * PIECE || h < 2 * PIECE) {
        drawThin(painter, origin, w, h);
        return;
    }
    if (m_corners[0].isNull())
        buildPieces();
    const int outerW = w + 2 * BLUR;
    const int outerH = h + 2 * BLUR;
    const int half = m_corners[0].width();
    const int right = origin.x() + outerW - m_corners[1].width();
    const int bottom = origin.y() + outerH - m_corners[2].height();
    painter.drawPixmap(origin, m_corners[0]);
    painter.drawPixmap(QPoint(right, origin.y()), m_corners[1]);
    painter.drawPixmap(QPoint(origin.x(), bottom), m_corners[2]);
    painter.drawPixmap(QPoint(right, bottom), m_corners[3]);
    // The edges between the corners; nothing is drawn under the box itself.
    painter.drawTiledPixmap(QRect(origin.x() + half, origin.y(), right - origin.x() - half, half),
                            m_edges[0]);
    painter.drawTiledPixmap(
        QRect(origin.x() + half, bottom, right - origin.x() - half, m_edges[1].height()),
        m_edges[1]);
    painter.drawTiledPixmap(QRect(origin.x(), origin.y() + half, half, bottom - origin.y() - half),
                            m_edges[2]);
    painter.drawTiledPixmap(
        QRect(right, origin.y() + half, m_edges[3].width(), bottom - origin.y() - half),
        m_edges[3]);
}

const QPixmap& ItemShadows::middleStrip(int thickness, bool tall)
{
    const quint64 key = (quint64(tall) << 32) | quint64(thickness);
    auto it = m_middles.find(key);
    if (it == m_middles.end()) {
        const QImage cut = tall ? shadowImage(thickness, 2 * PIECE, m_colour)
                                : shadowImage(2 * PIECE, thickness, m_colour);
        const QImage line = tall ? cut.copy(0, cut.height() / 2, cut.width(), 1)
                                 : cut.copy(cut.width() / 2, 0, 1, cut.height());
        const QSize repeated = tall ? QSize(line.width(), STRIP) : QSize(STRIP, line.height());
        it = m_middles.insert(key, QPixmap::fromImage(line.scaled(repeated)));
        m_bytes += bytesOf(*it);
    }
    return *it;
}

void ItemShadows::drawThin(QPainter& painter, QPoint origin, int w, int h)
{
    // Away from its ends a long side's shadow is the same everywhere: the ends come from the
    // shadow of the box cut to two pieces' length, the rest repeats the line in its middle.
    if (h > WHOLE_LIMIT) {
        const QPixmap& cut = wholeShadow(w, 2 * PIECE);
        const int across = cut.width();
        const int mid = cut.height() / 2;
        const int outer = h + 2 * BLUR;
        painter.drawPixmap(origin, cut, QRect(0, 0, across, mid));
        painter.drawTiledPixmap(QRect(origin.x(), origin.y() + mid, across, outer - 2 * mid),
                                middleStrip(w, true));
        painter.drawPixmap(QPoint(origin.x(), origin.y() + outer - (cut.height() - mid)), cut,
                           QRect(0, mid, across, cut.height() - mid));
        return;
    }
    const QPixmap& cut = wholeShadow(2 * PIECE, h);
    const int across = cut.height();
    const int mid = cut.width() / 2;
    const int outer = w + 2 * BLUR;
    painter.drawPixmap(origin, cut, QRect(0, 0, mid, across));
    painter.drawTiledPixmap(QRect(origin.x() + mid, origin.y(), outer - 2 * mid, across),
                            middleStrip(h, false));
    painter.drawPixmap(QPoint(origin.x() + outer - (cut.width() - mid), origin.y()), cut,
                       QRect(mid, 0, cut.width() - mid, across));
}

void ItemShadows::drawTurned(QPainter& painter, const QTransform& frame, QSizeF size,
                             const QRectF& bounds)
{
    // The frame in screen pixels: the blur and the drop do not grow with the zoom.
    const double scale = std::hypot(frame.m11(), frame.m12());
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    const QTransform onScreen = QTransform::fromScale(1 / scale, 1 / scale) * frame;
    const QSizeF box = size * scale;
    // A shadow of a few screens' worth of pixels is made once per size and turn and copied to
    // whole pixels, its frame's centre rounded to one: a pan or many items of one size copy it.
    const double turn = std::atan2(onScreen.m12(), onScreen.m11());
    const QRectF reach = onScreen.mapRect(QRectF(QPointF(0, 0), box))
                             .adjusted(-BLUR - 1, -BLUR - 1, BLUR + 1, BLUR + DROP + 1);
    if (reach.width() * reach.height() * 4 <= TURNED_BYTES && std::isfinite(turn)) {
        const QPointF centre = onScreen.map(QPointF(box.width() / 2, box.height() / 2));
        const QPoint at(int(std::floor(centre.x() + 0.5)), int(std::floor(centre.y() + 0.5)));
        const TurnedShadow& made = turnedShadow(box, turn, reach.size());
        painter.drawPixmap(at - made.centre, made.pixmap);
        return;
    }
    drawTurnedShadow(painter, onScreen, box, bounds);
}

const ItemShadows::TurnedShadow& ItemShadows::turnedShadow(QSizeF box, double turn, QSizeF reach)
{
    const int width = std::max(1, int(std::lround(box.width())));
    const int height = std::max(1, int(std::lround(box.height())));
    const TurnedKey key{width, height, std::llround(turn * 1e6)};
    auto it = m_turned.find(key);
    if (it != m_turned.end())
        return *it;
    if (m_turned.size() >= WHOLE_ENTRIES || m_bytes > WHOLE_BYTES) {
        m_whole.clear();
        m_middles.clear();
        m_turned.clear();
        m_bytes = piecesBytes();
    }
    QImage image(reach.toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPoint centre(image.width() / 2, image.height() / 2 - int(DROP) / 2);
    const QSizeF whole(width, height);
    const QTransform placed = QTransform::fromTranslate(-width / 2.0, -height / 2.0) *
                              QTransform().rotateRadians(double(key.turn) / 1e6) *
                              QTransform::fromTranslate(centre.x(), centre.y());
    QPainter painter(&image);
    drawTurnedShadow(painter, placed, whole, QRectF(image.rect()));
    painter.end();
    it = m_turned.insert(key, TurnedShadow{QPixmap::fromImage(image), centre});
    m_bytes += bytesOf(it->pixmap);
    return *it;
}

void ItemShadows::drawTurnedShadow(QPainter& painter, const QTransform& onScreen, QSizeF box,
                                   const QRectF& bounds)
{
    bool invertible = false;
    const QTransform back = onScreen.inverted(&invertible);
    if (!invertible || !(box.width() > 0) || !(box.height() > 0))
        return;
    // The shadow of a box this size upright is the blur of its shape: a falloff along each edge
    // and full inside. Up to two pieces' length a side is a whole shadow of that size; past it the
    // middle line is stretched, so the image never grows with the box.
    const int width = std::max(1, int(std::lround(std::min(box.width(), 1e9))));
    const int height = std::max(1, int(std::lround(std::min(box.height(), 1e9))));
    const QPixmap& image =
        wholeShadow(std::min(width, 2 * PIECE), std::min(height, 2 * PIECE), false);
    struct Span
    {
        double from, to, at, end;
    };
    const auto spans = [](int pixels, double length, int imageLength) {
        std::vector<Span> out;
        const double outer = length + 2 * BLUR;
        if (pixels <= 2 * PIECE) {
            out.push_back({0, double(imageLength), -BLUR, length + BLUR});
            return out;
        }
        const double mid = imageLength / 2;
        out.push_back({0, mid, -BLUR, -BLUR + mid});
        out.push_back({mid, mid + 1, -BLUR + mid, -BLUR + outer - (imageLength - mid - 1)});
        out.push_back(
            {mid + 1, double(imageLength), -BLUR + outer - (imageLength - mid - 1), length + BLUR});
        return out;
    };
    const std::vector<Span> across = spans(width, box.width(), image.width());
    const std::vector<Span> down = spans(height, box.height(), image.height());

    const QTransform dropped = onScreen * QTransform::fromTranslate(0, DROP);
    const QRectF reach(-BLUR, -BLUR, box.width() + 2 * BLUR, box.height() + 2 * BLUR);
    // What of the shadow's own frame lies on the screen's part that is drawn.
    const QRectF seen = (dropped.inverted().mapRect(bounds)) & reach;
    if (seen.isEmpty())
        return;
    // None of the shadow under the frame itself (within the part drawn), as for an upright box.
    QPainterPath outside;
    outside.addRect(dropped.mapRect(seen));
    outside.addPolygon(onScreen.map(QPolygonF(back.mapRect(bounds) & QRectF(QPointF(0, 0), box))));
    outside.setFillRule(Qt::OddEvenFill);

    painter.save();
    painter.setClipPath(outside, Qt::IntersectClip);
    // Pieces tile exactly without soft edges: soft ones would leave seams where they meet.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setWorldTransform(dropped, true);
    for (const Span& row : down) {
        for (const Span& column : across) {
            const QRectF target(QPointF(column.at, row.at), QPointF(column.end, row.end));
            const QRectF part = target & seen;
            if (part.isEmpty())
                continue;
            const double sx = (column.to - column.from) / target.width();
            const double sy = (row.to - row.from) / target.height();
            const QRectF source(column.from + (part.left() - target.left()) * sx,
                                row.from + (part.top() - target.top()) * sy, part.width() * sx,
                                part.height() * sy);
            painter.drawPixmap(part, image, source);
        }
    }
    painter.restore();
}
