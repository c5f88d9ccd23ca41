#include "ui/shell/status_bar.h"

#include "model/doc.h"
#include "ui/board/palette.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/status_texts.h"
#include "ui/shell/view_commands.h"
#include "workspace/workspace.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFontPx = 12;
constexpr int kPadding = 12;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Digits of the pointer cell all take the advance of the widest one, so the numbers do not jump.
double digitAdvance(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest;
}

double tabularWidth(const QFontMetricsF& metrics, const QString& text)
{
    const double digit = digitAdvance(metrics);
    double width = 0;
    for (const QChar c : text)
        width += isDigit(c) ? digit : metrics.horizontalAdvance(c);
    return width;
}

void drawTabular(QPainter& painter, const QFontMetricsF& metrics, QPointF baseline,
                 const QString& text)
{
    const double digit = digitAdvance(metrics);
    double x = baseline.x();
    for (const QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        const double cell = isDigit(c) ? digit : advance;
        painter.drawText(QPointF(x + (cell - advance) / 2, baseline.y()), QString(c));
        x += cell;
    }
}

} // namespace

StatusBar::StatusBar(Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace)
{
    setFixedHeight(STATUS_BAR_HEIGHT);
    setFont(baseFont(kFontPx));
    const auto repaint = [this] { update(); };
    connect(&workspace, &Workspace::noticeChanged, this, repaint);
    connect(&workspace, &Workspace::pointerChanged, this, repaint);
    connect(&workspace, &Workspace::activeIdChanged, this, &StatusBar::followActive);
    // A project may leave the list while its id is still the active one for a moment.
    connect(&workspace, &Workspace::docsChanged, this, &StatusBar::followActive);
    connect(&Palette::instance(), &Palette::changed, this, repaint);
    followActive();
}

void StatusBar::followActive()
{
    Doc* active = m_workspace.active();
    if (active != m_followed) {
        for (const QMetaObject::Connection& connection : std::as_const(m_docConnections))
            disconnect(connection);
        m_docConnections.clear();
        m_followed = active;
        if (active) {
            const auto repaint = [this] { update(); };
            m_docConnections = {
                connect(active, &Doc::itemsChanged, this, repaint),
                connect(active, &Doc::selectionChanged, this, repaint),
                connect(active, &Doc::viewChanged, this, repaint),
                connect(active, &Doc::dirtyChanged, this, repaint),
                connect(active, &Doc::filePathChanged, this, repaint),
                connect(active, &Doc::titleChanged, this, repaint),
            };
        }
    }
    update();
}

QList<StatusCell> StatusBar::cells() const
{
    const Doc* doc = m_workspace.active();
    if (!doc)
        return {};
    using Kind = StatusCell::Kind;
    QList<StatusCell> shown{{Kind::Message, messageText(m_workspace, *doc)},
                            {Kind::Counts, countsText(*doc)}};
    const QString selection = selectionInfo(doc);
    if (!selection.isEmpty())
        shown.append({Kind::SelectionSize, selection});
    shown.append({Kind::Pointer, pointerText(m_workspace.pointer())});
    shown.append({Kind::Zoom, zoomText(zoomPercent(m_workspace))});
    shown.append({Kind::Saved, savedStateText(*doc)});
    for (StatusCell& cell : shown)
        cell.text = displayedText(cell.text);
    return shown;
}

int StatusBar::naturalWidth(const StatusCell& cell) const
{
    const QFontMetricsF metrics(font());
    const bool pointer = cell.kind == StatusCell::Kind::Pointer;
    const double text =
        pointer ? tabularWidth(metrics, cell.text) : metrics.horizontalAdvance(cell.text);
    // The left border, the padding on both sides and the text.
    const int width = 1 + 2 * kPadding + static_cast<int>(std::ceil(text));
    return pointer ? std::max(width, STATUS_POINTER_MIN_WIDTH) : width;
}

QList<QRect> StatusBar::cellRects() const
{
    const QList<StatusCell> shown = cells();
    if (shown.isEmpty())
        return {};
    // The fixed cells take what they need, from the left, as far as the width goes; the message
    // cell gets the rest.
    QList<int> widths;
    int left = width();
    int fixed = 0;
    for (qsizetype i = 1; i < shown.size(); ++i)
        fixed += naturalWidth(shown[i]);
    int messageWidth = std::max(0, left - fixed);
    left -= messageWidth;
    widths.append(messageWidth);
    for (qsizetype i = 1; i < shown.size(); ++i) {
        const int w = std::min(naturalWidth(shown[i]), left);
        widths.append(w);
        left -= w;
    }
    QList<QRect> rects;
    int x = 0;
    for (const int w : std::as_const(widths)) {
        rects.append(QRect(x, 1, w, height() - 1));
        x += w;
    }
    return rects;
}

QSize StatusBar::sizeHint() const
{
    int total = 0;
    const QList<StatusCell> shown = cells();
    for (qsizetype i = 1; i < shown.size(); ++i)
        total += naturalWidth(shown[i]);
    return {total, STATUS_BAR_HEIGHT};
}

void StatusBar::paintEvent(QPaintEvent*)
{
    const Palette& palette = Palette::instance();
    QPainter painter(this);
    painter.fillRect(rect(), palette.color(u"--status"_s));
    painter.fillRect(QRect(0, 0, width(), 1), palette.color(u"--line"_s));

    const QList<StatusCell> shown = cells();
    const QList<QRect> rects = cellRects();
    const QFontMetricsF metrics(font());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const StatusCell& cell = shown[i];
        const QRect box = rects[i];
        if (box.width() <= 0)
            continue;
        const bool message = cell.kind == StatusCell::Kind::Message;
        if (!message)
            painter.fillRect(QRect(box.left(), box.top(), 1, box.height()),
                             palette.color(u"--line"_s));
        // Text that does not fit is cut off at the cell's edge.
        painter.save();
        painter.setClipRect(box);
        painter.setPen(palette.color(message ? u"--text-dim"_s : u"--text"_s));
        const double baseline =
            box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        const QPointF origin(box.left() + (message ? 0 : 1) + kPadding, baseline);
        if (cell.kind == StatusCell::Kind::Pointer)
            drawTabular(painter, metrics, origin, cell.text);
        else
            painter.drawText(origin, cell.text);
        painter.restore();
    }
}
