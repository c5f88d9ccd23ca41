/*
 * Builds the entries of a popup menu from the state it was opened with, measures them, finds the
 * one under a point and paints them. openAt() stores the state first, because the size it clamps
 * by comes from panelRect(), which measures entries(). entryRects() then divides that panel, and
 * entryAt() and paint() match its rectangles to entries() by index. Nothing is cached: entries and
 * layout are worked out anew on each call, so both lists agree only while the menu's fields and
 * the window's modes stay the same between the calls.
 */
#include "ui/board/board_menu.h"

#include "drawing/palette.h"
#include "workspace/window_modes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MIN_WIDTH = 190;
constexpr double MARGIN = 4;
constexpr double ENTRY_PAD_X = 10;
constexpr double ENTRY_PAD_Y = 5;
// Least space between the longest label and its shortcut; panelRect() adds it only to entries that
// have a shortcut.
constexpr double GAP = 24;
constexpr double SEPARATOR_SPACE = 4;
constexpr double SEPARATOR_INSET = 6;
constexpr double LINE_HEIGHT = 1.4;

MenuEntry entry(Command command, const CommandState& state)
{
    const CommandRow& row = commandRow(command);
    MenuEntry e;
    e.label = row.label;
    e.shortcut = row.shortcut;
    e.action = command;
    e.enabled = commandEnabled(command, state);
    return e;
}

// Takes label and shortcut from entry() with an empty state, since the enabled flag that gives is
// overwritten by the one the window's modes yield. The tool tip becomes the reason only for a
// disabled entry.
MenuEntry windowEntry(Command command, const WindowModes& modes)
{
    const WindowCommandState state = windowCommandState(command, &modes);
    MenuEntry e = entry(command, {});
    e.enabled = state.enabled;
    e.checked = state.checked;
    if (!state.enabled)
        e.reason = state.toolTip;
    return e;
}

// A separator keeps the defaults of the other fields, an enabled Copy among them, so code going
// over the entries must test the separator flag first.
MenuEntry separator()
{
    MenuEntry e;
    e.separator = true;
    return e;
}

// For the 13 px label font this is 2 * 5 + 13 * 1.4 = 28.2 px. It relies on labelFont() setting
// its size in pixels: pixelSize() is -1 for a font sized in points.
double entryHeight()
{
    return 2 * ENTRY_PAD_Y + BoardMenu::labelFont().pixelSize() * LINE_HEIGHT;
}

double separatorHeight()
{
    return 2 * SEPARATOR_SPACE + 1;
}

// A small check in the entry's left inset, before the label, in the label's colour.
void paintCheck(QPainter& painter, const QRectF& entry)
{
    const double mid = entry.center().y();
    // The stroke runs from 2 to 9 px into the entry, which keeps it clear of the label starting at
    // ENTRY_PAD_X.
    const double left = entry.left() + 2;
    const QPointF stroke[] = {{left, mid}, {left + 2.5, mid + 2.5}, {left + 7, mid - 3}};
    const QPen pen = painter.pen();
    painter.setPen(QPen(pen.color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(stroke, 3);
    painter.setPen(pen);
}

} // namespace

QFont BoardMenu::labelFont()
{
    QFont font;
    font.setPixelSize(13);
    return font;
}

QFont BoardMenu::shortcutFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

BoardMenu BoardMenu::openAt(QPointF point, Viewport viewport, bool onItem, bool hasItems,
                            const WindowModes* windowModes, std::optional<bool> animationPaused,
                            bool selectionGrey)
{
    BoardMenu menu;
    menu.onItem = onItem;
    menu.hasItems = hasItems;
    menu.windowModes = windowModes;
    menu.animationPaused = animationPaused;
    menu.selectionGrey = selectionGrey;
    double width = 200;
    double height = onItem ? 250 : 110;
    // The plain background menu keeps the assumed 200 by 110: its three entries need only 3 * 28.2
    // + 8, about 93 px in height.
    if (onItem || windowModes || animationPaused) {
        // The position is still 0, 0 here; only the panel's size is used.
        const QRectF panel = menu.panelRect();
        width = std::max(width, panel.width());
        height = std::max(height, panel.height());
    }
    // With a width of 200 on a board 1000 wide, a press at x = 950 opens the menu at 800.
    menu.x = std::min(point.x(), viewport.w - width);
    menu.y = std::min(point.y(), viewport.h - height);
    // A menu taller than the board starts at its top and runs off the bottom, where its first
    // entries can still be reached.
    if (onItem)
        menu.y = std::max(0.0, menu.y);
    return menu;
}

QList<MenuEntry> BoardMenu::entries() const
{
    // The menu offers nothing that waits for the workspace to be idle.
    const CommandState state{hasItems, false};
    if (onItem) {
        MenuEntry grey = entry(Command::ToggleGrey, state);
        if (selectionGrey)
            grey.label = QStringLiteral("Show in colour");
        return {entry(Command::Copy, state),
                entry(Command::Duplicate, state),
                separator(),
                entry(Command::BringToFront, state),
                entry(Command::SendToBack, state),
                entry(Command::ResetSize, state),
                entry(Command::ZoomToSelection, state),
                separator(),
                entry(Command::Delete, state),
                separator(),
                entry(Command::TurnClockwise, state),
                entry(Command::TurnCounterClockwise, state),
                entry(Command::Turn180, state),
                entry(Command::MirrorHorizontally, state),
                entry(Command::MirrorVertically, state),
                separator(),
                entry(Command::Crop, state),
                entry(Command::ResetCrop, state),
                grey,
                entry(Command::MoreOpaque, state),
                entry(Command::LessOpaque, state),
                separator(),
                entry(Command::ResetImage, state)};
    }
    QList<MenuEntry> all = {entry(Command::SelectAll, state), entry(Command::FitAll, state),
                            entry(Command::ActualSize, state)};
    // Tests whether a value is present, not what it is: a running animation holds false and still
    // gets its entry, under the command's own label.
    if (animationPaused) {
        MenuEntry animation = entry(Command::ToggleAnimation, state);
        if (*animationPaused)
            animation.label = QStringLiteral("Play animation");
        all.append(animation);
    }
    // The colour picker comes with the window's modes, below the board's own entries: the menu
    // that has no modes keeps to its assumed size (where the picker is the I key alone).
    if (windowModes) {
        all.append(separator());
        all.append(entry(Command::PickColour, state));
        for (const Command command :
             {Command::AlwaysOnTop, Command::FullScreen, Command::MoreTransparent,
              Command::LessTransparent, Command::ClickThrough})
            all.append(windowEntry(command, *windowModes));
    }
    return all;
}

// The sum of heights stays fractional until the end and is rounded as entryRects() rounds its last
// bottom edge, so the last entry ends exactly MARGIN above the panel's bottom. The width is
// rounded up so that the widest label and shortcut still fit.
QRectF BoardMenu::panelRect() const
{
    const QFontMetricsF labels(labelFont());
    const QFontMetricsF shortcuts(shortcutFont());
    double content = 0;
    double height = 0;
    for (const MenuEntry& e : entries()) {
        height += e.separator ? separatorHeight() : entryHeight();
        if (e.separator)
            continue;
        const double shortcut =
            e.shortcut.isEmpty() ? 0 : GAP + shortcuts.horizontalAdvance(e.shortcut);
        content = std::max(content, labels.horizontalAdvance(e.label) + shortcut);
    }
    const double width = std::max(MIN_WIDTH, content + 2 * ENTRY_PAD_X + 2 * MARGIN);
    // On whole pixels, so that the border and the separators are crisp lines.
    return QRectF(std::round(x), std::round(y), std::ceil(width), std::round(height) + 2 * MARGIN);
}

QList<QRectF> BoardMenu::entryRects() const
{
    const QRectF panel = panelRect();
    QList<QRectF> rects;
    double top = 0;
    for (const MenuEntry& e : entries()) {
        // Edges are rounded from the running sum, not from rounded heights, so errors don't add up
        // and neighbours share an edge. Three entries of 28.2 px end at 28, 56 and 85, making the
        // third 29 px high.
        const double bottom = top + (e.separator ? separatorHeight() : entryHeight());
        // Entries are not a whole number of pixels high; each starts and ends on the pixel
        // nearest to where it would.
        const double from = panel.top() + MARGIN + std::round(top);
        const double to = panel.top() + MARGIN + std::round(bottom);
        rects.append(QRectF(panel.left() + MARGIN, from, panel.width() - 2 * MARGIN, to - from));
        top = bottom;
    }
    return rects;
}

// Disabled entries are found too, so the caller has to check the enabled flag before running the
// action. Separators and the margin give -1. On an edge shared by two entries the upper one wins,
// as contains() includes the edges.
qsizetype BoardMenu::entryAt(QPointF point) const
{
    const QList<QRectF> rects = entryRects();
    const QList<MenuEntry> all = entries();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (!all[i].separator && rects[i].contains(point))
            return i;
    }
    return -1;
}

void BoardMenu::paint(QPainter& painter, qsizetype hovered) const
{
    const Palette& palette = Palette::instance();
    const QRectF panel = panelRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Shadow: 8 px down, blurred over 24 px, built from stacked translucent rounded rectangles.
    const QColor shadow = palette.color(PaletteRole::Shadow);
    constexpr int STEPS = 12;
    // Each layer has the same low alpha and they overlap, so the shadow is densest near the panel,
    // where all twelve lie on each other, and fades outwards to the single one spread by 12 px.
    for (int i = STEPS; i >= 1; --i) {
        const double spread = 12.0 * i / STEPS;
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() / STEPS * 1.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawRoundedRect(panel.translated(0, 8).adjusted(-spread, -spread, spread, spread),
                                6 + spread, 6 + spread);
    }

    painter.setBrush(palette.color(PaletteRole::Menu));
    painter.setPen(QPen(palette.color(PaletteRole::Border), 1));
    // Half a pixel inwards, the 1 px pen covers whole pixels along the panel's edge.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QList<MenuEntry> all = entries();
    const QList<QRectF> rects = entryRects();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const MenuEntry& e = all[i];
        const QRectF r = rects[i];
        if (e.separator) {
            painter.fillRect(QRectF(panel.left() + SEPARATOR_INSET, r.top() + SEPARATOR_SPACE,
                                    panel.width() - 2 * SEPARATOR_INSET, 1),
                             palette.color(PaletteRole::Border));
            continue;
        }
        painter.setOpacity(e.enabled ? 1.0 : 0.4);
        // A hovered index of -1 matches no entry, and a disabled entry gets no highlight.
        if (e.enabled && i == hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.color(PaletteRole::MenuHover));
            painter.drawRoundedRect(r, 4, 4);
        }
        const QRectF text = r.adjusted(ENTRY_PAD_X, 0, -ENTRY_PAD_X, 0);
        // Must follow the highlight, which leaves no pen, and precede paintCheck(), which takes
        // its colour from the current pen.
        painter.setPen(palette.color(PaletteRole::Text));
        if (e.checked)
            paintCheck(painter, r);
        painter.setFont(labelFont());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, e.label);
        if (!e.shortcut.isEmpty()) {
            painter.setFont(shortcutFont());
            painter.setPen(palette.color(PaletteRole::TextDim));
            painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, e.shortcut);
        }
        // Separators are drawn without setting an opacity, so one after a disabled entry would
        // otherwise come out faded.
        painter.setOpacity(1.0);
    }
    painter.restore();
}
