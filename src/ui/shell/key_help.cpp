/*
 * Turns the command table into a panel of shortcut texts, fits it to the board and paints it over
 * a dimming layer. The data runs one way: groups() reads the table into m_groups, layOut() breaks
 * those into m_columns and picks m_scale, and panelRect() and paintEvent() work from these two. A
 * move or resize of the board reaches eventFilter(), which copies its geometry; the resize event
 * that follows runs layOut() again. Columns are measured at full size and the painter is scaled,
 * so layOut() and paintEvent() must use the same fonts, gaps and line heights.
 */
#include "ui/shell/key_help.h"

#include "drawing/palette.h"
#include "ui/shell/shell_style.h"
#include "workspace/commands.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString TITLE = QStringLiteral("Keyboard shortcuts");
constexpr int TITLE_SIZE = 16;
constexpr int GROUP_SIZE = 12;
constexpr int LABEL_SIZE = 13;
constexpr int KEY_SIZE = 11;
// The panel's inner space, the title's line, a group title's line and a command's line.
constexpr double PADDING = 20;
constexpr double TITLE_BLOCK = 36;
constexpr double GROUP_LINE = 22;
constexpr double LINE = 26;
constexpr double GROUP_GAP = 10;
constexpr double COLUMN_GAP = 32;
constexpr double LABEL_GAP = 16;
constexpr double KEY_HEIGHT = 20;
constexpr double KEY_PAD = 6;
constexpr double KEY_GAP = 4;
// The smallest factor the list is drawn at; below it a board too small shows only part of it.
constexpr double MIN_SCALE = 0.3;
// Each try is a tenth smaller than the last: 1, 0.9, 0.81 and so on.
constexpr double SCALE_STEP = 0.9;

struct GroupName
{
    KeyGroup group;
    const char* title;
};
// The order here is the order on the panel. A command whose group has no row here is not listed.
constexpr GroupName GROUP_NAMES[] = {
    {KeyGroup::Projects, "Projects"}, {KeyGroup::Edit, "Editing"},  {KeyGroup::Images, "Images"},
    {KeyGroup::View, "View"},         {KeyGroup::Window, "Window"},
};

QColor colour(PaletteRole role)
{
    return Palette::instance().color(role);
}

QFont helpFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f = baseFont(pixelSize);
    f.setWeight(weight);
    return f;
}

// The text's advance plus the padding on both sides: a text 20 px wide gives a cap of 32.
double keyCapWidth(const QString& key)
{
    return QFontMetricsF(helpFont(KEY_SIZE)).horizontalAdvance(key) + 2 * KEY_PAD;
}

double keysWidth(const QStringList& keys)
{
    double width = 0;
    for (const QString& key : keys)
        width += keyCapWidth(key);
    // Gaps lie between caps, so two keys have one gap of 4 px. The lower bound keeps an empty list
    // from getting a negative width.
    return width + KEY_GAP * double(std::max<qsizetype>(0, keys.size() - 1));
}

void drawKeyCap(QPainter& painter, const QRectF& box, const QString& key)
{
    painter.setPen(Qt::NoPen);
    // The border is a filled shape under the fill, so that its bottom can be thicker.
    painter.setBrush(colour(PaletteRole::KbdBorder));
    painter.drawRoundedRect(box, 3, 3);
    painter.setBrush(colour(PaletteRole::Kbd));
    // On a cap 20 px high the fill is 17 high: 1 px of border shows above and at the sides, 2 px
    // below.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -2), 2, 2);
    painter.setFont(helpFont(KEY_SIZE));
    painter.setPen(colour(PaletteRole::Text));
    painter.drawText(box.adjusted(1, 1, -1, -2), Qt::AlignCenter, key);
}

} // namespace

KeyHelp::KeyHelp(QWidget& board, QWidget* parent) : Veil(parent), m_board(board)
{
    // Filled before the geometry is set, because the layout made on a resize reads the groups.
    m_groups = groups();
    setAccessibleName(TITLE);
    setMouseTracking(true);
    // Colours are looked up while painting and change no size, so a new theme needs a repaint but
    // no new layout.
    connect(&Palette::instance(), &Palette::changed, this, qOverload<>(&QWidget::update));
    m_board.installEventFilter(this);
    // The board's geometry is in its parent's coordinates, which are this widget's too, as both
    // have the same parent.
    setGeometry(m_board.geometry());
    raise();
}

QList<KeyHelpGroup> KeyHelp::groups()
{
    QList<KeyHelpGroup> all;
    // The whole table is scanned once per group, so commands of one group come together even where
    // the table has them apart.
    for (const GroupName& name : GROUP_NAMES) {
        KeyHelpGroup group{QString::fromUtf8(name.title), {}};
        for (const CommandRow& row : commandTable()) {
            // The table's row that only takes keys has no command to name.
            if (row.group != name.group || row.keys.isEmpty() || row.label.isEmpty())
                continue;
            QStringList keys;
            for (const QKeyCombination key : row.keys)
                keys.append(shortcutText(key));
            group.lines.append(KeyHelpLine{row.label, keys});
        }
        if (!group.lines.isEmpty())
            all.append(group);
    }
    return all;
}

bool KeyHelp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_board && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(m_board.geometry());
    // The board still has to handle its own move or resize, so the event is passed on.
    return false;
}

void KeyHelp::layOut()
{
    // Line by line into columns as high as the board allows, starting a column before a group's
    // title that would be left at the bottom of one; smaller until the columns fit side by side.
    const QFontMetricsF labels(helpFont(LABEL_SIZE));
    const QFontMetricsF titles(helpFont(GROUP_SIZE, QFont::DemiBold));
    const double width = std::max(0, this->width() - 2 * MARGIN) - 2 * PADDING;
    const double height = std::max(0, this->height() - 2 * MARGIN) - 2 * PADDING - TITLE_BLOCK;
    for (m_scale = 1;; m_scale *= SCALE_STEP) {
        // The space in full-size units: 540 px of height at scale 0.9 holds 600 units of lines.
        const double room = height / m_scale;
        m_columns = {Column{}};
        for (qsizetype g = 0; g < m_groups.size(); ++g) {
            for (qsizetype line = -1; line < m_groups[g].lines.size(); ++line) {
                // A title asks for 48, its own 22 and the 26 of its first line, though it adds
                // just 22 to the height below.
                const double need = line < 0 ? GROUP_LINE + LINE : LINE;
                const double gap = line < 0 && !m_columns.last().entries.isEmpty() ? GROUP_GAP : 0;
                // An empty column takes its first entry whatever the room, so a board with no
                // height left still gets a finite list of columns.
                if (!m_columns.last().entries.isEmpty() &&
                    m_columns.last().height + gap + need > room)
                    m_columns.append(Column{});
                Column& column = m_columns.last();
                // The entry may have opened a new column, where the gap worked out for the old one
                // no longer applies.
                column.height +=
                    (column.entries.isEmpty() ? 0 : gap) + (line < 0 ? GROUP_LINE : LINE);
                column.entries.append(Entry{g, line});
                if (line < 0) {
                    column.titleWidth =
                        std::max(column.titleWidth, titles.horizontalAdvance(m_groups[g].title));
                } else {
                    const KeyHelpLine& l = m_groups[g].lines[line];
                    column.labelWidth =
                        std::max(column.labelWidth, labels.horizontalAdvance(l.label));
                    column.keysWidth = std::max(column.keysWidth, keysWidth(l.keys));
                }
            }
        }
        // The second test ends the loop when nothing fits: after eleven steps the scale is about
        // 0.314, and the next, about 0.282, would fall below the minimum.
        if (contentSize().width() <= width / m_scale || m_scale * SCALE_STEP < MIN_SCALE)
            break;
    }
}

double KeyHelp::Column::width() const
{
    // A group title spans labels and keys together, so it widens the column when it is longer than
    // both with their gap.
    return std::max(labelWidth + LABEL_GAP + keysWidth, titleWidth);
}

QSizeF KeyHelp::contentSize() const
{
    double width = 0;
    double height = 0;
    for (const Column& column : m_columns) {
        width += column.width();
        height = std::max(height, column.height);
    }
    width += COLUMN_GAP * double(std::max<qsizetype>(0, m_columns.size() - 1));
    const double title =
        QFontMetricsF(helpFont(TITLE_SIZE, QFont::DemiBold)).horizontalAdvance(TITLE);
    // The panel's own title can be wider than a short list, and it counts in the fit test of
    // layOut() as well.
    return {std::max(width, title), height};
}

QRectF KeyHelp::panelRect() const
{
    const QSizeF content = contentSize();
    const double w = m_scale * (content.width() + 2 * PADDING);
    const double h = m_scale * (content.height() + 2 * PADDING + TITLE_BLOCK);
    // Centred on the overlay, but the top never rises above the margin: a panel too tall runs out
    // at the bottom and keeps its title in view.
    return QRectF(std::round((width() - w) / 2),
                  std::round(std::max<double>(MARGIN, (height() - h) / 2)), std::ceil(w),
                  std::ceil(h));
}

void KeyHelp::resizeEvent(QResizeEvent*)
{
    layOut();
}

void KeyHelp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour(PaletteRole::Overlay));
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    painter.setBrush(colour(PaletteRole::Menu));
    painter.setPen(QPen(colour(PaletteRole::Border), 1));
    // Half a pixel inwards puts the 1 px outline on whole pixels.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    // From here on the origin is the panel's corner and lengths are in full-size units.
    painter.translate(panel.topLeft());
    painter.scale(m_scale, m_scale);
    painter.setFont(helpFont(TITLE_SIZE, QFont::DemiBold));
    painter.setPen(colour(PaletteRole::Text));
    // The panel's width is already scaled, so it is divided back before the padding is taken off.
    painter.drawText(QRectF(PADDING, PADDING, panel.width() / m_scale - 2 * PADDING, TITLE_BLOCK),
                     Qt::AlignLeft | Qt::AlignTop, TITLE);

    double left = PADDING;
    for (const Column& column : std::as_const(m_columns)) {
        double top = PADDING + TITLE_BLOCK;
        for (const Entry& entry : column.entries) {
            const KeyHelpGroup& group = m_groups[entry.group];
            if (entry.line < 0) {
                // True once something has been drawn in this column, which matches the gap
                // layOut() counts before a title that is not first.
                if (top > PADDING + TITLE_BLOCK)
                    top += GROUP_GAP;
                painter.setFont(helpFont(GROUP_SIZE, QFont::DemiBold));
                painter.setPen(colour(PaletteRole::TextDim));
                painter.drawText(QRectF(left, top, column.width(), GROUP_LINE),
                                 Qt::AlignLeft | Qt::AlignVCenter, group.title);
                top += GROUP_LINE;
                continue;
            }
            const KeyHelpLine& line = group.lines[entry.line];
            painter.setFont(helpFont(LABEL_SIZE));
            painter.setPen(colour(PaletteRole::Text));
            painter.drawText(QRectF(left, top, column.labelWidth, LINE),
                             Qt::AlignLeft | Qt::AlignVCenter, line.label);
            // Keys start at one x for the whole column, past its widest label.
            double x = left + column.labelWidth + LABEL_GAP;
            for (const QString& key : line.keys) {
                const double w = keyCapWidth(key);
                // Centres the cap in its line: 3 px above and below.
                drawKeyCap(painter, QRectF(x, top + (LINE - KEY_HEIGHT) / 2, w, KEY_HEIGHT), key);
                x += w + KEY_GAP;
            }
            top += LINE;
        }
        left += column.width() + COLUMN_GAP;
    }
}
