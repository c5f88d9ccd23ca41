// Turning one item about its own centre with the pointer, in world units: the turn handle's
// gesture. It shows the turn as it goes without a history step, and makes its one step at the
// release, so that Escape or a lost pointer can leave the item as it was. Made by the board view
// at a press on a turn handle and dropped at the end; UI thread.
#pragma once

#include "model/item.h"

#include <QPointF>

class Doc;

class ItemTurn final
{
public:
    // A press at a board point near the item.
    ItemTurn(const Item& item, QPointF press);

    const Item& item() const { return m_orig; }
    // Whether the item has turned since the press.
    bool started() const { return m_started; }
    // The pointer is at a board point: the item turns by the angle the pointer has swept about
    // its centre since the press, to the nearest 15 degrees when snapping. Writes the item into
    // the document's current items, without a history step.
    void update(Doc& doc, QPointF pointer, bool snap);
    // The release: one history step when the item turned.
    void finish(Doc& doc) const;
    // Escape or a lost pointer: the item as it was at the press, no history step.
    void cancel(Doc& doc) const;

    // The rotation for a pointer at a board point, from the item and press given at the start.
    double rotationAt(QPointF pointer, bool snap) const;

private:
    // The document's items with the turned item as `item`; false when it is gone.
    static bool replaced(ItemList& items, const Item& item);

    Item m_orig;
    QPointF m_centre;
    double m_pressAngle = 0;
    bool m_started = false;
};
