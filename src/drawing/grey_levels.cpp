/*
 * Finds grey copies by the level's cache key and converts on a miss. A hit or an insert stamps the
 * entry with the current paint number, which keeps dropUnused from evicting it. Only endPaint
 * advances that number, so it has to follow each paint.
 */
#include "drawing/grey_levels.h"

#include "drawing/grey_pixels.h"

#include <algorithm>
#include <utility>
#include <vector>

GreyPart GreyLevels::grey(const QImage& level, const QRect& part)
{
    const auto found = m_entries.find(level.cacheKey());
    if (found != m_entries.end()) {
        found->lastPaint = m_paint;
        return {found->image, QPoint(0, 0)};
    }
    const qint64 bytes = qint64(level.width()) * level.height() * 4;
    if (m_bytes + bytes > m_budget)
        dropUnused(m_budget - bytes);
    // Still over budget here means that only entries of this paint remain, so the part is
    // converted and not kept.
    if (m_bytes + bytes > m_budget) {
        const QRect needed = part & level.rect();
        return {greyImage(level.copy(needed)), needed.topLeft()};
    }
    QImage image = greyImage(level);
    m_bytes += image.sizeInBytes();
    m_entries.insert(level.cacheKey(), Entry{image, m_paint});
    return {image, QPoint(0, 0)};
}

// A negative `room`, from a level larger than the budget, evicts every entry this paint has not
// used.
void GreyLevels::dropUnused(qint64 room)
{
    std::vector<std::pair<quint64, qint64>> unused;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->lastPaint != m_paint)
            unused.emplace_back(it->lastPaint, it.key());
    }
    std::sort(unused.begin(), unused.end());
    for (const auto& [paint, key] : unused) {
        if (m_bytes <= room)
            break;
        m_bytes -= m_entries.value(key).image.sizeInBytes();
        m_entries.remove(key);
    }
}

void GreyLevels::endPaint()
{
    if (m_bytes > m_budget)
        dropUnused(m_budget);
    ++m_paint;
}
