#include "model/selection_index.h"

SelectionIndex::SelectionIndex(const QSet<QString>& selection) : m_selection(selection)
{
    m_slots.reserve(selection.size());
    qsizetype slot = 0;
    for (const QString& id : selection)
        m_slots.insert({id.constData(), id.size()}, slot++);
}

qsizetype SelectionIndex::sharedSlot(const QString& id) const
{
    // Characters at one address and of one length are one text while both strings live, and the
    // selection's strings live as long as this index.
    return m_slots.value({id.constData(), id.size()}, -1);
}

bool SelectionIndex::contains(const QString& id) const
{
    return !m_selection.isEmpty() && (sharedSlot(id) >= 0 || m_selection.contains(id));
}
