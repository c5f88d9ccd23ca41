// The frames of playing animations kept at the level the board shows them, so that after its first
// loop an animation is drawn only, never decoded again. Bounded by a budget of its own, counted in
// bytes of the kept pixels: an animation's whole loop is reserved when its first frame arrives, and
// one that does not fit keeps nothing and goes on decoding. Owned by the board's animations; used
// on the UI thread.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>

class KeptFrames final
{
public:
    // Each board's own, 384 MB by default (OLVARENT_ANIMATION_FRAMES_MB overrides it): the loops of
    // 24 animations of 500 x 500 pixels and 64 frames shown at half size, beside the image cache's
    // gigabyte.
    static qint64 defaultBudget();

    explicit KeptFrames(qint64 budget = defaultBudget()) : m_budget(budget) {}

    // A decoded frame of the image: its `index` in the loop of `count` frames, at its level. The
    // first frame starts keeping if the loop fits in the budget; a frame that does not follow the
    // kept ones at their level drops them.
    void offer(quint64 key, int index, int count, const QImage& image, int delayMs);
    // Whether the image's whole loop is kept at `level`.
    bool complete(quint64 key, QSize level) const;
    // A kept frame and its delay; only asked of a complete loop.
    const QImage& image(quint64 key, int index) const { return m_loops[key].images.at(index); }
    int delayMs(quint64 key, int index) const { return m_loops[key].delays.at(index); }
    // The image's kept frames are dropped (it stopped playing, or shows at another level).
    void drop(quint64 key);
    void clear();

    // The level the image's frames are kept at; empty when none are.
    QSize level(quint64 key) const { return m_loops.value(key).level; }
    // Bytes of the kept frames' pixels, of what is reserved for loops still filling, and the bound.
    qint64 keptBytes() const;
    qint64 reservedBytes() const { return m_reserved; }
    qint64 budget() const { return m_budget; }

private:
    struct Loop
    {
        QSize level;
        int count = 0;
        qint64 reserved = 0;
        QList<QImage> images;
        QList<int> delays;
    };

    qint64 m_budget;
    qint64 m_reserved = 0;
    QHash<quint64, Loop> m_loops;
};
