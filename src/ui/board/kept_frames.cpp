/*
 * Fills one loop per key with frames in index order and answers when it holds them all. offer
 * reserves the bytes of the whole loop before it keeps the first frame, and drop gives them back,
 * so m_reserved stays the sum over m_loops.
 */
#include "ui/board/kept_frames.h"

// Text that is no number, zero, a negative or more than 2^20 gives 384 MB; with that upper bound
// the shift yields 2^40 bytes at most.
qint64 KeptFrames::defaultBudget()
{
    bool ok = false;
    const qint64 megabytes = qEnvironmentVariable("OLVARENT_ANIMATION_FRAMES_MB").toLongLong(&ok);
    return ok && megabytes > 0 && megabytes <= (qint64(1) << 20) ? megabytes << 20
                                                                 : qint64(384) << 20;
}

void KeptFrames::offer(quint64 key, int index, int count, const QImage& image, int delayMs)
{
    if (image.isNull() || count < 2)
        return;
    auto found = m_loops.find(key);
    // With three frames kept only index 3 passes. A repeated frame 0 drops even a full loop and
    // starts it anew below; another index leaves nothing kept until frame 0 comes again.
    if (found != m_loops.end() &&
        (found->level != image.size() || found->count != count || index != found->images.size())) {
        drop(key);
        found = m_loops.end();
    }
    if (found == m_loops.end()) {
        if (index != 0)
            return;
        // The whole loop at once: one that fits only in part would save nothing, as each frame of
        // an animation is drawn over the one before and cannot be decoded alone.
        const qint64 loopBytes = qint64(image.sizeInBytes()) * count;
        if (loopBytes > m_budget - m_reserved)
            return;
        m_reserved += loopBytes;
        found = m_loops.insert(key, Loop{image.size(), count, loopBytes, {}, {}});
        found->images.reserve(count);
        found->delays.reserve(count);
    }
    found->images.append(image);
    found->delays.append(delayMs);
}

bool KeptFrames::complete(quint64 key, QSize level) const
{
    const auto found = m_loops.constFind(key);
    return found != m_loops.cend() && found->level == level && found->images.size() == found->count;
}

void KeptFrames::drop(quint64 key)
{
    const auto found = m_loops.constFind(key);
    if (found == m_loops.cend())
        return;
    m_reserved -= found->reserved;
    m_loops.erase(found);
}

void KeptFrames::clear()
{
    m_loops.clear();
    m_reserved = 0;
}

qint64 KeptFrames::keptBytes() const
{
    qint64 bytes = 0;
    for (const Loop& loop : m_loops) {
        for (const QImage& image : loop.images)
            bytes += image.sizeInBytes();
    }
    return bytes;
}
