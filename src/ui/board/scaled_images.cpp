/*
 * Keeps one entry per handle, size and shown part, and has missing copies made on a worker. scaled
 * answers from the entry or queues a job, whose result returns through the receiver's event queue
 * to deliver; the entries and byte counts are thus touched on one thread and need no lock. A paint
 * calls scaled for what it draws, then endPaint, which raises the paint number that tells used
 * entries from unused.
 */
#include "ui/board/scaled_images.h"

#include "workspace/background_work.h"

#include <algorithm>
#include <utility>
#include <vector>

ScaledImages::ScaledImages(std::function<void(DisplayHandle)> ready, qint64 budgetBytes)
    : m_ready(std::move(ready)), m_budget(budgetBytes)
{
    // One worker is enough for what comes into view per frame, and leaves the other cores to the
    // image cache's decoders.
    m_pool.setMaxThreadCount(1);
}

// Jobs hold `this` and post to m_receiver, so those not started are removed and the running one is
// waited for.
ScaledImages::~ScaledImages()
{
    m_pool.clear();
    m_pool.waitForDone();
}

const QImage* ScaledImages::scaled(DisplayHandle handle, const QImage& source, QSize size,
                                   qreal ratio, const ShownPart& part)
{
    const Key key{handle.key, size.width(), size.height(), part};
    Entry& entry = m_entries[key];
    entry.lastPaint = m_paint;
    if (!entry.image.isNull() && entry.sourceKey == source.cacheKey())
        return &entry.image;
    if (source.size() == size && isWhole(part)) {
        m_bytes -= entry.image.sizeInBytes();
        entry.image = source;
        entry.image.setDevicePixelRatio(ratio);
        entry.sourceKey = source.cacheKey();
        // With nothing pending, deliver discards the late result of a job started from an earlier
        // source.
        entry.pendingSourceKey = 0;
        m_bytes += entry.image.sizeInBytes();
        return &entry.image;
    }
    const QSize made = shownCopySize(size, part);
    const qint64 bytes = qint64(made.width()) * made.height() * 4;
    // A source already being scaled is not queued again by the next paint. Where there is no room
    // nothing is marked pending, so a later paint tries again.
    if (entry.pendingSourceKey != source.cacheKey() && makeRoom(bytes)) {
        entry.pendingSourceKey = source.cacheKey();
        m_pendingBytes += bytes;
        m_pool.start([this, key, source, size, ratio, bytes] {
            yieldToInterface();
            QImage image = shownCopy(source, key.part, size);
            image.setDevicePixelRatio(ratio);
            QMetaObject::invokeMethod(
                &m_receiver,
                [this, key, sourceKey = source.cacheKey(), image = std::move(image),
                 bytes]() mutable { deliver(key, sourceKey, std::move(image), bytes); },
                Qt::QueuedConnection);
        });
    }
    return entry.image.isNull() ? nullptr : &entry.image;
}

bool ScaledImages::makeRoom(qint64 bytes)
{
    if (m_bytes + m_pendingBytes + bytes <= m_budget)
        return true;
    // With a budget of 64 MB, 10 MB pending and 4 MB wanted, held copies must shrink to 50 MB.
    dropUnused(m_paint, m_budget - m_pendingBytes - bytes);
    return m_bytes + m_pendingBytes + bytes <= m_budget;
}

void ScaledImages::dropUnused(quint64 current, qint64 room)
{
    std::vector<std::pair<quint64, Key>> unused;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // An entry with a job under way stays, or its result would find no place.
        if (it->lastPaint != current && it->pendingSourceKey == 0)
            unused.emplace_back(it->lastPaint, it.key());
    }
    std::sort(unused.begin(), unused.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [paint, key] : unused) {
        if (m_bytes <= room)
            break;
        m_bytes -= m_entries.value(key).image.sizeInBytes();
        m_entries.remove(key);
    }
}

void ScaledImages::deliver(Key key, qint64 sourceKey, QImage image, qint64 reserved)
{
    // Given back before the checks, so that a discarded result frees its reservation too.
    m_pendingBytes -= reserved;
    const auto found = m_entries.find(key);
    // Dropped meanwhile, or asked for from a newer source since.
    if (found == m_entries.end() || found->pendingSourceKey != sourceKey)
        return;
    m_bytes += image.sizeInBytes() - found->image.sizeInBytes();
    found->image = std::move(image);
    found->sourceKey = sourceKey;
    found->pendingSourceKey = 0;
    m_ready(DisplayHandle{key.handle});
}

void ScaledImages::endPaint()
{
    const quint64 ended = m_paint++;
    // Sizes asked for in earlier paints whose copy was never made hold nothing worth a place.
    m_entries.removeIf([ended](const auto& entry) {
        return entry.value().image.isNull() && entry.value().pendingSourceKey == 0 &&
               entry.value().lastPaint != ended;
    });
    if (m_bytes > m_budget)
        dropUnused(ended, m_budget);
}
