#include "ui/board/scaled_images.h"

#include <algorithm>
#include <vector>

const QImage& ScaledImages::scaled(DisplayHandle handle, const QImage& source, QSize size,
                                   qreal ratio)
{
    Entry& entry = m_entries[Key{handle.key, size.width(), size.height()}];
    if (entry.image.isNull() || entry.sourceKey != source.cacheKey()) {
        m_bytes -= entry.image.sizeInBytes();
        entry.image = source.size() == size
                          ? source
                          : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        entry.image.setDevicePixelRatio(ratio);
        entry.sourceKey = source.cacheKey();
        m_bytes += entry.image.sizeInBytes();
    }
    entry.lastPaint = m_paint;
    return entry.image;
}

void ScaledImages::endPaint()
{
    const quint64 ended = m_paint++;
    if (m_bytes <= m_budget)
        return;
    std::vector<std::pair<quint64, Key>> unused;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->lastPaint != ended)
            unused.emplace_back(it->lastPaint, it.key());
    }
    std::sort(unused.begin(), unused.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [paint, key] : unused) {
        if (m_bytes <= m_budget)
            break;
        m_bytes -= m_entries.value(key).image.sizeInBytes();
        m_entries.remove(key);
    }
}
