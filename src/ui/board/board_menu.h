// The board's context menu: which entries it has, where it opens, how it is laid out and drawn,
// and which entry a point falls on. The item menu ends with the image commands. The background menu
// offers to pause or play animation when the board shows an animated image, and ends with the
// colour picker and the window's modes when the window has them. A value held by the board view
// while the menu is open; UI thread.
#pragma once

#include "model/item.h"
#include "workspace/commands.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class WindowModes;

struct MenuEntry
{
    bool separator = false;
    QString label;
    QString shortcut;
    Command action = Command::Copy;
    bool enabled = true;
    // A mode that is on: a check at the entry's left shows it.
    bool checked = false;
    // Why a disabled entry cannot be chosen, shown while the pointer is over it; empty for none.
    QString reason;
};

struct BoardMenu
{
    double x = 0;
    double y = 0;
    bool onItem = false;
    // Whether the shown document has items, which enables "Select all".
    bool hasItems = false;
    // The window's modes, whose commands end the background menu after the colour picker; none
    // where the window has none.
    // Their entries read the modes as they are drawn, so they show what a key changed meanwhile.
    const WindowModes* windowModes = nullptr;
    // Whether animation is paused, when the board shows an animated image; none otherwise, and
    // then the background menu has no animation entry.
    std::optional<bool> animationPaused;
    // Whether every selected image shows in grey, when the item menu then offers colour instead.
    bool selectionGrey = false;

    // Where a menu requested at a board point opens: clamped by the assumed size of the menu
    // (200 wide; 250 high for the item menu, 110 for the background menu), or by its own size
    // where it is larger. The item menu with the image commands is taller than assumed; it also
    // keeps its top on the board when the board is lower than the menu. The background menu has
    // no lower bound; with more entries (animation, the colour picker, the window's modes) it is
    // clamped by its own size, so that it fits near the bottom edge too.
    static BoardMenu openAt(QPointF point, Viewport viewport, bool onItem, bool hasItems,
                            const WindowModes* windowModes = nullptr,
                            std::optional<bool> animationPaused = std::nullopt,
                            bool selectionGrey = false);

    QList<MenuEntry> entries() const;
    QRectF panelRect() const;
    // The rectangle of each entry, separators included, in the order of entries().
    QList<QRectF> entryRects() const;
    // The index of the entry under a board point, or -1.
    qsizetype entryAt(QPointF point) const;
    void paint(QPainter& painter, qsizetype hovered) const;

    static QFont labelFont();
    static QFont shortcutFont();
};
