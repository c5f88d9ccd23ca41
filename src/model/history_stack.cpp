/*
 * Keeps a history of item lists as one whole list and a chain of differences leading back from it.
 * A push encodes the former top against the new list, and a pop decodes the last difference
 * against the list being handed out. Each difference makes sense only beside the exact list it was
 * encoded from, so the chain is added to and cut only at its ends, never in the middle.
 */
#include "model/history_stack.h"

#include "model/item_fields.h"

#include <QHash>
#include <QStringView>

#include <bit>
#include <cstdint>

namespace {

// Plain == would call 0.0 and -0.0 equal and lose the sign on rebuilding, and would call a NaN
// different from itself.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool sameBits(bool a, bool b)
{
    return a == b;
}

// Equal text and both null or both not, so a rebuilt string cannot even differ in isNull().
bool sameText(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a == b;
}

// The one addition that rebuilds a moved position, used both to check a run and to rebuild it.
double moved(double newer, double offset)
{
    return newer + offset;
}

// Every field of the item table but the position (and, when `turned`, the rotation) is the same;
// the id is checked where the pair is found. Numbers are compared before texts, being cheaper.
bool sameApartFromPosition(const Item& older, const Item& newer, bool turned = false)
{
    bool same = true;
    forEachItemField([&](const auto& field, std::size_t) {
        if constexpr (IS_NUMBER_FIELD<decltype(field)>) {
            if (field.role != FieldRole::Position && !(turned && field.member == &Item::rotation))
                same = same && sameBits(older.*field.member, newer.*field.member);
        } else if constexpr (IS_BOOL_FIELD<decltype(field)>) {
            same = same && sameBits(older.*field.member, newer.*field.member);
        }
    });
    forEachItemField([&](const auto& field, std::size_t) {
        if constexpr (IS_TEXT_FIELD<decltype(field)>) {
            if (field.role != FieldRole::Id)
                same = same && sameText(older.*field.member, newer.*field.member);
        }
    });
    return same;
}

bool unchanged(const Item& older, const Item& newer)
{
    return sameBits(older.x, newer.x) && sameBits(older.y, newer.y) &&
           sameApartFromPosition(older, newer);
}

// The offset is a rounded difference, so adding it back can miss. With an older x of 1 and a newer
// x of 1e16, dx rounds to -1e16 and the sum gives 0, not 1; such a pair is not a move.
bool movedBy(const Item& older, const Item& newer, double dx, double dy)
{
    return sameBits(moved(newer.x, dx), older.x) && sameBits(moved(newer.y, dy), older.y) &&
           sameApartFromPosition(older, newer);
}

// Also true of a pair that is unchanged or only moved, so encode() rules those out before it uses
// a Placed run.
bool placedAnew(const Item& older, const Item& newer)
{
    return sameApartFromPosition(older, newer, true);
}

} // namespace

// Walks the older list once, pairs each item with the newer item of the same id, and then
// lengthens the last run, starts a new one or stores the item whole.
HistoryStack::Delta HistoryStack::encode(const ItemList& older, const ItemList& newer)
{
    Delta delta;
    delta.size = older.size();

    // Positions in the newer list by id, built on the first item that is not where the previous
    // one leads to expect it: edits that keep the order (moves, resizes, additions on top) never
    // need it.
    QHash<QStringView, qsizetype> positions;
    bool indexed = false;
    const auto find = [&](const QString& id) -> qsizetype {
        if (!indexed) {
            positions.reserve(newer.size());
            // The keys are views into the ids of `newer`, which must stay as it is while the index
            // is in use. If an id occurs twice, the later position wins.
            for (qsizetype j = 0; j < newer.size(); ++j)
                positions.insert(newer[j].id, j);
            indexed = true;
        }
        const auto it = positions.constFind(id);
        return it == positions.constEnd() ? -1 : *it;
    };

    // Where the next older item should be if the order was kept. For older A B C D and newer A C
    // D, A is found at 0, B is nowhere and leaves this at 1, and C and D then match at 1 and 2.
    // The result is a Same run, a Literal run holding B, and a Same run from 1 with count 2.
    qsizetype expected = 0;
    for (const Item& item : older) {
        qsizetype j = -1;
        if (expected < newer.size() && sameText(newer[expected].id, item.id)) {
            j = expected;
        } else {
            j = find(item.id);
            // The index matches text only; a null id is not the same as an empty one.
            if (j >= 0 && newer[j].id.isNull() != item.id.isNull())
                j = -1;
        }

        if (j >= 0) {
            // Advanced even if the item ends up as a literal, so one resized item does not send
            // those after it to the index.
            expected = j + 1;
            const Item& next = newer[j];
            if (!delta.runs.isEmpty()) {
                Run& run = delta.runs.last();
                // A run covers neighbouring positions of the newer list, so a gap or a jump ends
                // it. The start of a Literal run counts in `literals` and cannot be compared with
                // j.
                const bool follows = run.kind != Run::Literal && run.from + run.count == j;
                bool extends = false;
                if (follows) {
                    switch (run.kind) {
                    case Run::Same:
                        extends = unchanged(item, next);
                        break;
                    case Run::Moved:
                        extends = movedBy(item, next, run.dx, run.dy);
                        break;
                    case Run::Placed:
                        // Only items that need their place kept: those left as they were or
                        // moved start a run that costs nothing per item.
                        extends = placedAnew(item, next) && !unchanged(item, next) &&
                                  !movedBy(item, next, item.x - next.x, item.y - next.y);
                        break;
                    case Run::Literal:
                        break;
                    }
                }
                if (extends) {
                    if (run.kind == Run::Placed)
                        delta.places.append(Place{item.x, item.y, item.rotation});
                    ++run.count;
                    continue;
                }
            }
            // The kinds are tried from cheapest to dearest: nothing per item, one offset for the
            // run, three numbers per item, then the whole item.
            if (unchanged(item, next)) {
                delta.runs.append(Run{j, 1, 0, 0, Run::Same});
                continue;
            }
            // Older minus newer, since decoding goes back in time: an item dragged from x 10 to 15
            // gives -5, and 15 + -5 restores 10.
            const double dx = item.x - next.x;
            const double dy = item.y - next.y;
            if (movedBy(item, next, dx, dy)) {
                delta.runs.append(Run{j, 1, dx, dy, Run::Moved});
                continue;
            }
            // Also takes a plain move whose offset does not add back exactly, because the stored
            // place needs no arithmetic.
            if (placedAnew(item, next)) {
                delta.runs.append(Run{j, 1, 0, 0, Run::Placed});
                delta.places.append(Place{item.x, item.y, item.rotation});
                continue;
            }
        }
        // Reached by items without a partner and by those with some other field changed. The new
        // run starts at the current literal count, so the item must be appended after the run is
        // made.
        if (!delta.runs.isEmpty() && delta.runs.last().kind == Run::Literal)
            ++delta.runs.last().count;
        else
            delta.runs.append(Run{delta.literals.size(), 1, 0, 0, Run::Literal});
        delta.literals.append(item);
    }
    // The difference is not added to again, so the spare room left by appending is given back.
    delta.runs.squeeze();
    delta.literals.squeeze();
    delta.places.squeeze();
    return delta;
}

// Runs are in the older list's order, so laying them end to end restores it. Their positions are
// used unchecked: `newer` must equal the list given to encode().
ItemList HistoryStack::decode(const Delta& delta, const ItemList& newer)
{
    ItemList older;
    older.reserve(delta.size);
    // One cursor serves all Placed runs and moves on only within them, matching the order in which
    // encode() stored the places.
    auto place = delta.places.constBegin();
    for (const Run& run : delta.runs) {
        const ItemList& source = run.kind == Run::Literal ? delta.literals : newer;
        const auto first = source.constBegin() + run.from;
        const auto last = first + run.count;
        if (run.kind == Run::Moved) {
            for (auto it = first; it != last; ++it) {
                Item item = *it;
                item.x = moved(item.x, run.dx);
                item.y = moved(item.y, run.dy);
                older.append(std::move(item));
            }
        } else if (run.kind == Run::Placed) {
            for (auto it = first; it != last; ++it, ++place) {
                Item item = *it;
                item.x = place->x;
                item.y = place->y;
                item.rotation = place->rotation;
                older.append(std::move(item));
            }
        } else {
            for (auto it = first; it != last; ++it)
                older.append(*it);
        }
    }
    return older;
}

void HistoryStack::push(const ItemList& list)
{
    // Must come before m_top is replaced, as the old top is the list being encoded. The first push
    // has nothing below it and adds no difference.
    if (m_hasTop)
        m_deltas.append(encode(m_top, list));
    m_top = list;
    m_hasTop = true;
}

ItemList HistoryStack::pop()
{
    Q_ASSERT(m_hasTop);
    ItemList newest = std::move(m_top);
    if (m_deltas.isEmpty()) {
        m_top = ItemList();
        m_hasTop = false;
    } else {
        // The list being removed is the base of the last difference, so it is kept in `newest`
        // until the one below is rebuilt.
        m_top = decode(m_deltas.last(), newest);
        m_deltas.removeLast();
    }
    return newest;
}

void HistoryStack::dropOldest()
{
    // Nothing is rebuilt from the oldest snapshot, so its difference can go without touching the
    // others. With no differences, the top is itself the oldest.
    Q_ASSERT(m_hasTop);
    if (m_deltas.isEmpty())
        clear();
    else
        m_deltas.removeFirst();
}

void HistoryStack::clear()
{
    m_deltas.clear();
    m_top = ItemList();
    m_hasTop = false;
}

ItemList HistoryStack::at(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < count());
    ItemList list = m_top;
    // With four snapshots there are three differences: index 3 returns the top undecoded, while
    // index 1 applies differences 2 and then 1.
    for (qsizetype i = m_deltas.size() - 1; i >= index; --i)
        list = decode(m_deltas[i], list);
    return list;
}

qsizetype HistoryStack::storedItemCount() const
{
    // After pushing A B C D and then A C D this gives 4: three items in the top and the literal B.
    qsizetype stored = m_top.size();
    for (const Delta& delta : m_deltas)
        stored += delta.literals.size();
    return stored;
}

qsizetype HistoryStack::storedPlaceCount() const
{
    qsizetype stored = 0;
    for (const Delta& delta : m_deltas)
        stored += delta.places.size();
    return stored;
}
