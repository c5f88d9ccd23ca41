// Grey copies of the image levels that grey items show, so that a grey item costs a conversion
// once and not at every frame. Kept like the scaled copies: what the latest paint drew stays, what
// it did not draw goes, least recently drawn first, once everything held exceeds the budget. Of a
// level that does not fit beside what the paint has drawn, only the part drawn is converted, for
// that paint alone. Owned
// by the board view (the tool keeps one per picture); used on the thread that paints.
#pragma once

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>

// Grey pixels of a level: `image` holds the level's pixels from `origin` on.
struct GreyPart
{
    QImage image;
    QPoint origin;
};

class GreyLevels final
{
public:
    // A screen or two of levels: most grey items are drawn from their scaled copies, which are
    // made grey, and need a grey level only while their copy is being made or when they have none.
    static constexpr qint64 DEFAULT_BUDGET = qint64(16) << 20;

    explicit GreyLevels(qint64 budgetBytes = DEFAULT_BUDGET) : m_budget(budgetBytes) {}

    // The level in grey (greyImage), at least its pixels in `part`: the whole level where it is
    // kept, else that part alone.
    GreyPart grey(const QImage& level, const QRect& part);
    // Ends a paint: drops what it did not draw, least recently drawn first, until what is held
    // fits in the budget.
    void endPaint();
    // Bytes of the grey levels held.
    qint64 heldBytes() const { return m_bytes; }

private:
    struct Entry
    {
        QImage image;
        quint64 lastPaint = 0;
    };
    void dropUnused(qint64 room);

    QHash<qint64, Entry> m_entries;
    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_paint = 1;
};
