/*
 * Turns a press, the pointer's travel and the release into changes of a document's selection and
 * item list. The press records where things were. Each update then works from that record and the
 * total travel, not from the previous update, so rounding errors do not add up over a long drag.
 */
#include "model/item_gesture.h"

#include "model/doc.h"
#include "model/ids.h"

std::optional<ItemGesture> ItemGesture::pressItem(Doc& doc, const QString& id, bool toggling)
{
    if (toggling) {
        doc.toggle(id);
        if (!doc.selection().contains(id))
            return std::nullopt;
    } else if (!doc.selection().contains(id)) {
        doc.select({id});
    }
    ItemGesture gesture(Kind::Move);
    gesture.m_clicked = id;
    for (const Item& selected : doc.selectedItems())
        gesture.m_orig.insert(selected.id, QPointF(selected.x, selected.y));
    return gesture;
}

ItemGesture ItemGesture::resize(const Item& item, Corner corner)
{
    ItemGesture gesture(Kind::Resize);
    gesture.m_origItem = item;
    gesture.m_corner = corner;
    return gesture;
}

void ItemGesture::update(Doc& doc, QPointF delta, bool keepAspect)
{
    if (!m_started) {
        m_started = true;
        doc.checkpoint();
        if (m_kind == Kind::Move) {
            // The selection as it is now, which a key may have changed since the press.
            ItemList selected;
            ItemList rest;
            for (const Item& item : doc.items())
                (doc.selection().contains(item.id) ? selected : rest).append(item);
            doc.setItems(rest + selected);
        }
    }
    // The document's current list: an item added or removed during the gesture stays so.
    ItemList next = doc.items();
    for (Item& item : next) {
        if (m_kind == Kind::Move) {
            const auto orig = m_orig.constFind(item.id);
            // An item selected only after the press has no recorded start: the first update may
            // raise it with the others, but it keeps its position.
            if (orig == m_orig.constEnd())
                continue;
            // A start of 10.4 and a travel of 0.2 give 10.6, written as 11.
            item.x = roundHalfUp(orig->x() + delta.x());
            item.y = roundHalfUp(orig->y() + delta.y());
        } else if (item.id == m_origItem.id) {
            item = resizeRect(m_origItem, m_corner, delta.x(), delta.y(), keepAspect);
        }
    }
    doc.setItems(next);
}

void ItemGesture::finish(Doc& doc, bool toggling) const
{
    // The first update sets m_started even for a zero delta, so calling update at all rules out
    // the click.
    if (m_kind == Kind::Move && !m_started && !toggling)
        doc.select({m_clicked});
}
