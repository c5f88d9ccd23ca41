#include "model/item_turn.h"

#include "model/doc.h"
#include "model/item_edits.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double DEGREES_PER_RADIAN = 180 / std::numbers::pi;
constexpr double SNAP_STEP = 15;

} // namespace

ItemTurn::ItemTurn(const Item& item, QPointF press)
    : m_orig(item), m_centre(item.x + item.w / 2, item.y + item.h / 2)
{
    const QPointF from = press - m_centre;
    m_pressAngle = std::atan2(from.y(), from.x()) * DEGREES_PER_RADIAN;
}

double ItemTurn::rotationAt(QPointF pointer, bool snap) const
{
    const QPointF to = pointer - m_centre;
    // At the centre itself the pointer gives no direction.
    if (to.x() == 0 && to.y() == 0)
        return m_orig.rotation;
    // Angles grow clockwise on a board whose y axis points down, as the rotation does.
    const double swept = std::atan2(to.y(), to.x()) * DEGREES_PER_RADIAN - m_pressAngle;
    double rotation = normalisedRotation(m_orig.rotation + swept);
    if (snap)
        rotation = normalisedRotation(std::round(rotation / SNAP_STEP) * SNAP_STEP);
    return rotation;
}

bool ItemTurn::replaced(ItemList& items, const Item& item)
{
    for (Item& each : items) {
        if (each.id == item.id) {
            each = item;
            return true;
        }
    }
    return false;
}

void ItemTurn::update(Doc& doc, QPointF pointer, bool snap)
{
    m_started = true;
    Item turned = m_orig;
    turned.rotation = rotationAt(pointer, snap);
    ItemList next = doc.items();
    if (replaced(next, turned))
        doc.setItems(next);
}

void ItemTurn::finish(Doc& doc) const
{
    if (!m_started)
        return;
    // The document's current list: an item added or removed during the gesture stays so.
    ItemList before = doc.items();
    if (!replaced(before, m_orig) || before == doc.items())
        return;
    doc.checkpoint(before);
}

void ItemTurn::cancel(Doc& doc) const
{
    if (!m_started)
        return;
    ItemList before = doc.items();
    if (replaced(before, m_orig))
        doc.setItems(before);
}
