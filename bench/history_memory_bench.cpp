// Memory of the undo history (workload H): a board of 10,000 small items over 100 assets, laid on
// a grid, all selected and nudged 200 times, each nudge one history step. Measures the heap bytes
// the history holds after the 200 steps against what 200 whole item lists hold (the history as it
// was kept before it stored differences), built and measured the same way in the same run, and
// the time of one nudge of every item and of one undo on that board. Then the memory of 200
// quarter turns of the whole board, which move every item by an offset of its own.
//
// Prints a human-readable summary and then a tab-separated BENCHROW line for each history on
// stdout; MB are 10^6 bytes.
#include "model/doc.h"
#include "model/history_stack.h"
#include "model/ids.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

constexpr int kItems = 10'000;
constexpr int kAssets = 100;
constexpr int kColumns = 100;
constexpr double kSpacing = 120;
constexpr int kSteps = 200;
constexpr double kGoalMb = 32;
constexpr double kDx = 1;
constexpr double kDy = 1;

static_assert(kSteps == HISTORY_LIMIT, "every step of the workload stays in the history");

// Bytes handed out by glibc malloc and not yet freed: small blocks from the heap and large blocks
// mapped on their own. Everything here runs on the main thread, so the main arena is all of it.
long long heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

double mb(long long bytes)
{
    return double(bytes) / 1e6;
}

ItemList gridBoard()
{
    QList<QString> assetIds;
    for (int a = 0; a < kAssets; ++a)
        assetIds.append(newId());
    ItemList items;
    items.reserve(kItems);
    for (int k = 0; k < kItems; ++k)
        items.append(Item{newId(), assetIds[k % kAssets], (k % kColumns) * kSpacing,
                          (k / kColumns) * kSpacing, 100, 75});
    return items;
}

// What a nudge of every selected item builds: a new list of new records whose strings share the
// old ones' data. The old history kept one such list per step.
ItemList nudged(const ItemList& items)
{
    ItemList next;
    next.reserve(items.size());
    for (const Item& item : items) {
        Item moved = item;
        moved.x += kDx;
        moved.y += kDy;
        next.append(moved);
    }
    return next;
}

template <typename F> double medianMs(int runs, F&& run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main()
{
    Doc doc(QStringLiteral("History bench"));
    doc.setItems(gridBoard()); // the doc now holds the only reference to the board
    doc.selectAll();

    // The history's bytes are the growth of the heap over the 200 steps. Before them the doc holds
    // the board, its selection and the asset id and item id strings; after them it holds the same
    // selection and strings (a nudge copies records, not strings) and a nudged board of the same
    // size in place of the first one, so the growth is exactly what the history keeps: the list
    // from before the last step whole plus 199 differences.
    const long long beforeHistory = heapBytes();
    for (int i = 0; i < kSteps; ++i)
        doc.nudgeSelected(kDx, kDy);
    const long long historyBytes = heapBytes() - beforeHistory;
    if (doc.undoCount() != kSteps) {
        std::fprintf(stderr, "history holds %lld steps, not %d\n", (long long)doc.undoCount(),
                     kSteps);
        return 1;
    }

    // Baseline: after the same 200 steps the old history held 200 whole lists, none of them the
    // current board. Built here the same way, each a nudge of the one before, starting from the
    // doc's board (shared, so not counted).
    long long wholeBytes = 0;
    {
        QList<ItemList> whole;
        const long long beforeWhole = heapBytes();
        whole.reserve(kSteps);
        ItemList list = doc.items();
        for (int i = 0; i < kSteps; ++i) {
            list = nudged(list);
            whole.append(list);
        }
        wholeBytes = heapBytes() - beforeWhole;
    }

    // The oldest state of the history is the grid as it was laid out.
    const ItemList oldest = doc.undoSnapshot(0);
    for (int k = 0; k < kItems; k += 997) {
        if (oldest[k].x != (k % kColumns) * kSpacing || oldest[k].y != (k / kColumns) * kSpacing) {
            std::fprintf(stderr, "oldest snapshot differs from the board at item %d\n", k);
            return 1;
        }
    }

    // Times on the full history: a nudge also drops the oldest step, an undo rebuilds one list.
    const double nudgeMs = medianMs(21, [&] { doc.nudgeSelected(kDx, kDy); });
    const double undoMs = medianMs(21, [&] { doc.undo(); });
    const double buildMs = medianMs(21, [&] { (void)nudged(doc.items()); });
    // The history's own share: a push that encodes the previous top against a nudged list, and a
    // pop that rebuilds it.
    double pushMs = 0;
    double popMs = 0;
    double restackPushMs = 0;
    {
        HistoryStack stack;
        ItemList list = doc.items();
        std::vector<ItemList> lists;
        for (int i = 0; i < 22; ++i) {
            lists.push_back(list);
            list = nudged(list);
        }
        stack.push(lists[0]);
        int next = 1;
        pushMs = medianMs(21, [&] { stack.push(lists[next++]); });
        popMs = medianMs(21, [&] { (void)stack.pop(); });
        // A restack of every item (here: the order reversed) is the worst case for the encoding:
        // no item is where the previous one leads to expect it, so every item is looked up by id.
        const ItemList reversed(list.crbegin(), list.crend());
        restackPushMs = medianMs(21, [&] {
            HistoryStack pair;
            pair.push(list);
            pair.push(reversed);
        });
    }

    const double ratio = double(historyBytes) / double(wholeBytes);
    const bool met = mb(historyBytes) <= kGoalMb;
    std::printf("history of %d nudges of all %d items: %.1f MB (%lld bytes); %d whole item lists: "
                "%.1f MB (%lld bytes); ratio %.3fx; goal <= %.0f MB %s\n",
                kSteps, kItems, mb(historyBytes), historyBytes, kSteps, mb(wholeBytes), wholeBytes,
                ratio, kGoalMb, met ? "met" : "not met");
    std::printf("one nudge of all %d items (history full): %.2f ms, one undo: %.2f ms (medians of "
                "21); of these, building the nudged list: %.2f ms, the history's push: %.2f ms, "
                "its pop: %.2f ms; a push after reversing the order: %.2f ms\n",
                kItems, nudgeMs, undoMs, buildMs, pushMs, popMs, restackPushMs);
    std::printf("BENCHROW\t5. memory\thistory of %d nudges on 10,000 items: %.1f MB\t%d whole item "
                "lists: %.1f MB\t%.3fx\t<= %.0f MB\t%s\n",
                kSteps, mb(historyBytes), kSteps, mb(wholeBytes), ratio, kGoalMb,
                met ? "met" : "not met");

    // A turn keeps each item's old position and rotation; the whole lists it is measured against
    // are the turned boards themselves, each a turn of the one before.
    doc.dispose();
    Doc turned(QStringLiteral("Turn bench"));
    turned.setItems(gridBoard());
    turned.selectAll();
    const long long beforeTurns = heapBytes();
    for (int i = 0; i < kSteps; ++i)
        turned.turnSelected(90);
    const long long turnBytes = heapBytes() - beforeTurns;
    long long wholeTurnBytes = 0;
    {
        Doc copy(QStringLiteral("Copies"));
        copy.setItems(turned.items());
        copy.selectAll();
        QList<ItemList> whole;
        const long long beforeWhole = heapBytes();
        whole.reserve(kSteps);
        for (int i = 0; i < kSteps; ++i) {
            copy.turnSelected(90);
            whole.append(copy.items());
            copy.dispose(); // the copy's own history is not what is measured
        }
        wholeTurnBytes = heapBytes() - beforeWhole;
    }
    const double turnRatio = double(turnBytes) / double(wholeTurnBytes);
    std::printf("history of %d quarter turns of all %d items: %.1f MB; %d whole item lists: %.1f "
                "MB; ratio %.3fx\n",
                kSteps, kItems, mb(turnBytes), kSteps, mb(wholeTurnBytes), turnRatio);
    std::printf("BENCHROW\t5. memory\thistory of %d turns on 10,000 items: %.1f MB\t%d whole item "
                "lists: %.1f MB\t%.3fx\tnone\tn/a\n",
                kSteps, mb(turnBytes), kSteps, mb(wholeTurnBytes), turnRatio);
    return 0;
}
