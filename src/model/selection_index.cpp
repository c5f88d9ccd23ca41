#include "model/selection_index.h"

#include <bit>
#include <cstdint>

namespace {

// Addresses of characters are at least 2-byte aligned and mostly 8: the low bits say little.
std::size_t spread(const QChar* characters, qsizetype length)
{
    const auto bits = std::uintptr_t(characters) ^ (std::uintptr_t(length) << 48);
    return std::size_t((bits >> 3) * 0x9e3779b97f4a7c15ull);
}

} // namespace

SelectionIndex::SelectionIndex(const QSet<QString>& selection) : m_selection(selection)
{
    // An open table of twice as many places as ids, each id at the first free place from where
    // its characters' address points: most lookups read one place.
    const std::size_t places = std::bit_ceil(std::size_t(2 * selection.size() + 2));
    m_mask = places - 1;
    m_places.resize(places);
    qsizetype slot = 0;
    for (const QString& id : selection) {
        std::size_t at = spread(id.constData(), id.size()) & m_mask;
        while (m_places[at].slot >= 0)
            at = (at + 1) & m_mask;
        m_places[at] = {id.constData(), id.size(), slot++};
    }
}

qsizetype SelectionIndex::sharedSlot(const QString& id) const
{
    // Characters at one address and of one length are one text while both strings live, and the
    // selection's strings live as long as this index.
    const QChar* characters = id.constData();
    const qsizetype length = id.size();
    for (std::size_t at = spread(characters, length) & m_mask;; at = (at + 1) & m_mask) {
        const Place& place = m_places[at];
        if (place.slot < 0)
            return -1;
        if (place.characters == characters && place.length == length)
            return place.slot;
    }
}

bool SelectionIndex::contains(const QString& id) const
{
    return !m_selection.isEmpty() && (sharedSlot(id) >= 0 || m_selection.contains(id));
}
