#include "tool/hidden_items.h"

#include "drawing/item_shadows.h"
#include "model/item_index.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Opaque boxes kept to test the items below them against: the largest seen so far.
constexpr std::size_t OCCLUDERS = 16;

// The pixels an item's drawing touches: its box and, unless it is tiny, its shadow around it.
QRectF reachOf(const DrawnItem& item)
{
    if (item.tiny)
        return item.box;
    constexpr double blur = ItemShadows::BLUR;
    return item.box.adjusted(-blur, -blur, blur, blur + ItemShadows::DROP);
}

bool isOpaque(const DrawnItem& item, const std::vector<bool>& opaque)
{
    return item.drawn && !item.tiny && item.rotation == 0 && item.opacity == 1 && item.image &&
           std::size_t(*item.image) < opaque.size() && opaque[std::size_t(*item.image)];
}

// Whether two items on one box draw the same shadow: turned and faded alike.
bool sameShadow(const DrawnItem& a, const DrawnItem& b)
{
    return a.rotation == b.rotation && a.opacity == b.opacity;
}

using BoxKey = std::tuple<double, double, double, double>;

BoxKey keyOf(const QRectF& box)
{
    return {box.left(), box.top(), box.width(), box.height()};
}

// Items whose drawing lies under an opaque box drawn above them, from the top down.
void hideCovered(const std::vector<DrawnItem>& items, const std::vector<bool>& opaque,
                 const QRectF& picture, std::vector<bool>& hidden)
{
    std::vector<QRectF> occluders;
    for (std::size_t i = items.size(); i-- > 0;) {
        const DrawnItem& item = items[i];
        if (!item.drawn)
            continue;
        const QRectF touched = reachOf(item) & picture;
        if (touched.isEmpty() ||
            std::any_of(occluders.begin(), occluders.end(),
                        [&](const QRectF& o) { return o.contains(touched); })) {
            hidden[i] = true;
            continue;
        }
        if (!isOpaque(item, opaque))
            continue;
        const QRectF covered = item.box & picture;
        const auto area = [](const QRectF& r) { return r.width() * r.height(); };
        if (occluders.size() < OCCLUDERS) {
            occluders.push_back(covered);
        } else {
            auto smallest = std::min_element(
                occluders.begin(), occluders.end(),
                [&](const QRectF& a, const QRectF& b) { return area(a) < area(b); });
            if (area(*smallest) < area(covered))
                *smallest = covered;
        }
    }
}

// The lowest of many items on one box that only they touch, past what a pixel shows.
void hideSaturated(const std::vector<DrawnItem>& items, const std::vector<bool>& opaque,
                   std::vector<bool>& hidden)
{
    std::map<BoxKey, std::vector<std::size_t>> onBox;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].drawn && !items[i].tiny && !hidden[i])
            onBox[keyOf(items[i].box)].push_back(i);
    }
    // Only boxes with more items than are kept are looked at; for them, the other items that
    // touch their pixels are found through an index of every item's reach.
    std::optional<ItemIndex> reaches;
    for (const auto& [key, members] : onBox) {
        if (qsizetype(members.size()) <= SATURATED)
            continue;
        if (!reaches) {
            ItemList boxes;
            boxes.reserve(qsizetype(items.size()));
            for (const DrawnItem& item : items) {
                const QRectF reach = item.drawn ? reachOf(item) : QRectF();
                boxes.append(Item{QString(), QString(), reach.x(), reach.y(), reach.width(),
                                  reach.height()});
            }
            reaches.emplace(boxes);
        }
        const QRectF box = items[members.front()].box;
        // The last item of another box (or a tiny one) whose drawing meets this box's.
        qsizetype foreign = -1;
        for (const qsizetype i : reaches->query(reachOf(items[members.front()]))) {
            const DrawnItem& other = items[std::size_t(i)];
            if (other.drawn && (other.tiny || other.box != box))
                foreign = std::max(foreign, i);
        }
        // From the top down: the items above, whether one of them is opaque, and whether they all
        // show one image.
        qsizetype above = 0;
        bool opaqueAbove = false;
        bool oneImage = true;
        const DrawnItem& top = items[members.back()];
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            const std::size_t i = *it;
            if (qsizetype(i) < foreign || !sameShadow(items[i], top))
                break;
            oneImage = oneImage && items[i].image == top.image && items[i].part == top.part;
            if (above >= SATURATED && (opaqueAbove || oneImage))
                hidden[i] = true;
            opaqueAbove = opaqueAbove || isOpaque(items[i], opaque);
            ++above;
        }
    }
}

} // namespace

std::vector<bool> hiddenItems(const std::vector<DrawnItem>& items, const std::vector<bool>& opaque,
                              const QRectF& picture)
{
    std::vector<bool> hidden(items.size(), false);
    hideCovered(items, opaque, picture, hidden);
    hideSaturated(items, opaque, hidden);
    return hidden;
}
