#include "ui/shell/status_bar.h"

#include "drawing/palette.h"
#include "model/doc.h"
#include "ui/board/reader_events.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/status_texts.h"
#include "ui/shell/view_commands.h"
#include "workspace/workspace.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int FONT_PX = 12;
constexpr int PADDING = 12;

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

bool staysWhole(StatusCell::Kind kind)
{
    return kind == StatusCell::Kind::Zoom || kind == StatusCell::Kind::Saved;
}

// Cells whose natural widths add up to more than `room` narrow to it: the widest give up width
// first, down to one common width, so short cells stay whole while long ones are cut.
QList<int> levelled(const QList<int>& natural, int room)
{
    int total = 0;
    for (const int w : natural)
        total += w;
    if (total <= room)
        return natural;
    QList<int> sorted = natural;
    std::sort(sorted.begin(), sorted.end());
    room = std::max(0, room);
    // The common width: the largest at which the cells still fit.
    int level = 0;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const int left = int(sorted.size() - i);
        if (sorted[i] * left > room) {
            level = room / left;
            break;
        }
        room -= sorted[i];
    }
    // Pixels the common width leaves over go to the cut cells from the left.
    int spare = room - level * int(std::count_if(natural.cbegin(), natural.cend(),
                                                 [level](int w) { return w > level; }));
    QList<int> widths;
    for (const int w : natural) {
        const bool cut = w > level;
        const int extra = cut && spare > 0 ? 1 : 0;
        spare -= extra;
        widths.append(cut ? level + extra : w);
    }
    return widths;
}

} // namespace

StatusBar::StatusBar(Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace)
{
    setFixedHeight(STATUS_BAR_HEIGHT);
    setFont(baseFont(FONT_PX));
    const auto repaint = [this] { refresh(); };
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
            const auto repaint = [this] { refresh(); };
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
    refresh();
}

void StatusBar::refresh()
{
    update();
    // Each cell is a static text named by what it shows: a changed text is a changed name.
    const QList<StatusCell> shown = cells();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i < m_told.size() && m_told[i] == shown[i].text)
            continue;
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(int(i));
        tellReaders(event);
    }
    m_told.clear();
    for (const StatusCell& cell : shown)
        m_told.append(cell.text);
    // A notice is news the person did not ask for and may not be looking at: it is read out as it
    // appears, wherever the focus is.
    const QString& notice = m_workspace.notice();
    if (notice != m_toldNotice) {
        m_toldNotice = notice;
        // An alert where the platform reads alerts; the free desktops' bridge passes on only the
        // message cell showing anew.
        for (const QAccessible::Event type : {QAccessible::Alert, QAccessible::ObjectShow}) {
            if (notice.isEmpty() || shown.isEmpty())
                break;
            QAccessibleEvent event(this, type);
            event.setChild(0);
            tellReaders(event);
        }
    }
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
    const int width = 1 + 2 * PADDING + static_cast<int>(std::ceil(text));
    return pointer ? std::max(width, STATUS_POINTER_MIN_WIDTH) : width;
}

QList<QRect> StatusBar::cellRects() const
{
    const QList<StatusCell> shown = cells();
    if (shown.isEmpty())
        return {};
    // The cells after the message cell narrow only when the bar cannot hold them all. The zoom
    // and the saved state are short and say the most, so they stay whole while the others are cut,
    // as long as the bar holds them at all.
    QList<int> natural;
    QList<int> cuttable;
    int kept = 0;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        const int w = naturalWidth(shown[i]);
        natural.append(w);
        if (staysWhole(shown[i].kind))
            kept += w;
        else
            cuttable.append(w);
    }
    QList<int> fixed;
    if (kept > width()) {
        fixed = levelled(natural, width());
    } else {
        const QList<int> cut = levelled(cuttable, width() - kept);
        qsizetype next = 0;
        for (qsizetype i = 1; i < shown.size(); ++i)
            fixed.append(staysWhole(shown[i].kind) ? natural[i - 1] : cut[next++]);
    }
    int used = 0;
    for (const int w : fixed)
        used += w;
    // The message cell takes what the others leave.
    QList<int> widths{std::max(0, width() - used)};
    widths.append(fixed);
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
    painter.fillRect(rect(), palette.color(PaletteRole::Status));
    painter.fillRect(QRect(0, 0, width(), 1), palette.color(PaletteRole::Line));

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
                             palette.color(PaletteRole::Line));
        // Text that does not fit is cut off at the cell's edge.
        painter.save();
        painter.setClipRect(box);
        painter.setPen(palette.color(message ? PaletteRole::TextDim : PaletteRole::Text));
        const double baseline =
            box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        const QPointF origin(box.left() + (message ? 0 : 1) + PADDING, baseline);
        if (cell.kind == StatusCell::Kind::Pointer)
            drawTabular(painter, metrics, origin, cell.text);
        else
            painter.drawText(origin, cell.text);
        painter.restore();
    }
}
