// Images already scaled to the size they have on screen, so that a pan, which moves items without
// changing their size, draws each image with a plain copy instead of scaling it again. Owned by the
// board view; UI thread. Entries not drawn in the latest paint are dropped after it.
#pragma once

#include "model/blob_store.h"

#include <QHash>
#include <QImage>
#include <QSize>

class ScaledImages final
{
public:
    // The source image smoothly scaled to `size` device pixels for a screen of the given pixel
    // ratio, made on first use.
    const QImage& scaled(DisplayHandle handle, const QImage& source, QSize size, qreal ratio);
    // Drops the entries the paint that just ended did not use.
    void endPaint();

private:
    struct Key
    {
        quint64 handle;
        int width;
        int height;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.handle, key.width, key.height);
        }
    };
    struct Entry
    {
        qint64 sourceKey = 0;
        QImage image;
        bool used = false;
    };

    QHash<Key, Entry> m_entries;
};
