// Images already scaled to the size they have on screen, so that a pan, which moves items without
// changing their size, draws each image with a plain copy instead of scaling it again. The smooth
// scaling runs on a worker: until a copy is there, the board draws the image scaled on the fly
// without smoothing, and it is told once the copy is ready. Owned by the board view; used on the
// UI thread. What the latest paint drew is always kept; what it did not draw is kept too, most
// recently drawn first, while everything held fits in the byte budget, so that an item panned out
// of view and back is not scaled again. A copy that would not fit in the budget beside those being
// made and those the paint drew is not made at all: such images are drawn scaled on the fly, so a
// board of thousands of sizes holds no more than the budget. Images that share their pixels (the
// image cache's shared handle) share their copies.
#pragma once

#include "drawing/shown_part.h"
#include "model/blob_store.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>

#include <functional>

class ScaledImages final
{
public:
    // Enough for several screens of images at 1920 x 1080.
    static constexpr qint64 DEFAULT_BUDGET = qint64(64) << 20;

    // `ready` is called on the UI thread with the handle whose scaled copy has just been made.
    explicit ScaledImages(std::function<void(DisplayHandle)> ready,
                          qint64 budgetBytes = DEFAULT_BUDGET);
    ~ScaledImages();
    ScaledImages(const ScaledImages&) = delete;
    ScaledImages& operator=(const ScaledImages&) = delete;

    // The part of the source image that an item shows, smoothly scaled to `size` device pixels
    // for a screen of the given pixel ratio, mirrored, grey and turned as the part says
    // (shownCopy).
    // Null while the copy is being made, unless a copy of this size and part made from an earlier
    // source (a coarser level of the same image) can stand in for it meanwhile.
    const QImage* scaled(DisplayHandle handle, const QImage& source, QSize size, qreal ratio,
                         const ShownPart& part = ShownPart());
    // Ends a paint: drops the entries it did not use, least recently used first, until what is held
    // fits in the budget.
    void endPaint();
    // Bytes of the scaled images held.
    qint64 heldBytes() const { return m_bytes; }

private:
    struct Key
    {
        quint64 handle;
        int width;
        int height;
        ShownPart part;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.handle, key.width, key.height, key.part);
        }
    };
    struct Entry
    {
        qint64 sourceKey = 0;
        QImage image;
        quint64 lastPaint = 0;
        // The source a worker is scaling for this entry; 0 when none is.
        qint64 pendingSourceKey = 0;
    };

    void deliver(Key key, qint64 sourceKey, QImage image, qint64 reserved);
    // Whether a copy of `bytes` fits in the budget beside what is held and being made, after
    // dropping what the paint in progress has not drawn.
    bool makeRoom(qint64 bytes);
    // Drops what paint `current` did not draw, least recently drawn first, until what is held is
    // within `room`.
    void dropUnused(quint64 current, qint64 room);

    std::function<void(DisplayHandle)> m_ready;
    QHash<Key, Entry> m_entries;
    qint64 m_budget;
    qint64 m_bytes = 0;
    // Bytes of the copies the worker is making.
    qint64 m_pendingBytes = 0;
    // The number of the paint in progress.
    quint64 m_paint = 1;
    // Receives the workers' results on the UI thread; what is still queued when it goes is dropped.
    QObject m_receiver;
    // Our own pool, so that going away waits for exactly these jobs.
    QThreadPool m_pool;
};
