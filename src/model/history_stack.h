// A stack of item-list snapshots for the undo and redo history of a document, kept small: the
// newest snapshot is held whole and each older one only as its difference from the next newer one.
// A value type; used on the UI thread by Doc.
//
// The difference of an older list from a newer one follows the older list's order as runs of
// items that the newer list holds in the same order, either unchanged or moved by one offset with
// every other field unchanged (a nudge), or each placed anew with every field but its position and
// rotation unchanged (a turn, whose older positions and rotations are kept and nothing else), and
// literal items for everything else (deleted items and other edits). A rebuilt snapshot equals the
// one pushed bit for bit: a moved run is only used when adding its offset to the newer position
// gives the older position exactly. Rebuilt items take their strings from the newer list, so
// strings that were shared stay shared.
#pragma once

#include "model/item.h"

#include <QList>

class HistoryStack
{
public:
    qsizetype count() const { return m_hasTop ? m_deltas.size() + 1 : 0; }
    bool isEmpty() const { return !m_hasTop; }

    // Makes `list` the newest snapshot; the previous newest one is turned into its difference from
    // `list`, in one pass over both lists.
    void push(const ItemList& list);
    // Removes and returns the newest snapshot and rebuilds the one below it. Not on an empty stack.
    ItemList pop();
    // Forgets the oldest snapshot. Not on an empty stack.
    void dropOldest();
    void clear();

    // The snapshot at `index`, 0 being the oldest, rebuilt from the newest one through every
    // difference above it: for tests and inspection, not for the edit path.
    ItemList at(qsizetype index) const;

    // The items the stack holds as values: the whole newest snapshot and the literal items of the
    // differences. Every other item of an older snapshot costs nothing beyond its run, but for
    // the place kept for each item of a Placed run.
    qsizetype storedItemCount() const;
    qsizetype storedPlaceCount() const;

private:
    struct Run
    {
        enum Kind : quint8 { Same, Moved, Placed, Literal };
        // Where the run starts: in the newer list for Same, Moved and Placed, in `literals` for
        // Literal.
        qsizetype from = 0;
        qsizetype count = 0;
        // Added to the newer x and y for Moved.
        double dx = 0;
        double dy = 0;
        Kind kind = Same;
    };

    // Where an item of a Placed run was in the older list.
    struct Place
    {
        double x = 0;
        double y = 0;
        double rotation = 0;
    };

    // An older list as its difference from the next newer one.
    struct Delta
    {
        QList<Run> runs;
        ItemList literals;
        // The places of the Placed runs' items, in the order of the runs.
        QList<Place> places;
        qsizetype size = 0;
    };

    static Delta encode(const ItemList& older, const ItemList& newer);
    static ItemList decode(const Delta& delta, const ItemList& newer);

    // Oldest first; m_deltas.last() is relative to m_top.
    QList<Delta> m_deltas;
    ItemList m_top;
    bool m_hasTop = false;
};
