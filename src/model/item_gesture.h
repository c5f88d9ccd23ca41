// A pointer gesture on a board's items, in world units: moving the selection, or resizing one item
// from a corner. Made by the board view at a press and dropped at the release; UI thread.
#pragma once

#include "model/item.h"
#include "model/item_resize.h"

#include <QHash>
#include <QPointF>
#include <QString>

#include <optional>

class Doc;

class ItemGesture final
{
public:
    // A press on an item. Toggling enters it into the selection or takes it out; otherwise an item
    // outside the selection becomes the selection. The selection then moves, unless the press has
    // just taken the item out of it.
    static std::optional<ItemGesture> pressItem(Doc& doc, const QString& id, bool toggling);
    // A press on one of the item's corner handles.
    static ItemGesture resize(const Item& item, Corner corner);

    // Whether the items have moved since the press.
    bool started() const { return m_started; }
    // The pointer has travelled `delta` world units since the press. The first update is the
    // gesture's one history step, and a moved selection goes on top keeping its own order; every
    // update then writes the positions or the size into the document's current items.
    void update(Doc& doc, QPointF delta, bool keepAspect);
    // The release: a press on an item that never moved selects that item alone, unless toggling.
    void finish(Doc& doc, bool toggling) const;

private:
    enum class Kind { Move, Resize };
    explicit ItemGesture(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QHash<QString, QPointF> m_orig; // move: each moved item's position at the press
    QString m_clicked;              // move: the item pressed
    Item m_origItem;                // resize: the item as it was at the press
    Corner m_corner = Corner::SE;   // resize: the handle pressed
    bool m_started = false;
};
