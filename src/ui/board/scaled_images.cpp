#include "ui/board/scaled_images.h"

const QImage& ScaledImages::scaled(DisplayHandle handle, const QImage& source, QSize size,
                                   qreal ratio)
{
    Entry& entry = m_entries[Key{handle.key, size.width(), size.height()}];
    if (entry.image.isNull() || entry.sourceKey != source.cacheKey()) {
        entry.image = source.size() == size
                          ? source
                          : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        entry.image.setDevicePixelRatio(ratio);
        entry.sourceKey = source.cacheKey();
    }
    entry.used = true;
    return entry.image;
}

void ScaledImages::endPaint()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->used) {
            it = m_entries.erase(it);
        } else {
            it->used = false;
            ++it;
        }
    }
}
