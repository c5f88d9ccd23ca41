// The changed board of the frame and memory benchmarks: every item of a workload turned 15
// degrees, mirrored, cropped to the middle 80 %, at 60 % opacity, and every other one in grey. A
// free function; the benchmarks' UI thread.
#pragma once

#include "model/item.h"

inline ItemList shownItems(const ItemList& items)
{
    ItemList shown;
    shown.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        Item item = items[i];
        item.rotation = 15;
        item.flipX = true;
        item.cropX = 0.1;
        item.cropY = 0.1;
        item.cropW = 0.8;
        item.cropH = 0.8;
        // The shown part keeps its place and scale on the board: its frame is 80 % of the box.
        item.x += item.w * 0.1;
        item.y += item.h * 0.1;
        item.w *= 0.8;
        item.h *= 0.8;
        item.opacity = 0.6;
        item.grey = i % 2 == 1;
        shown.append(item);
    }
    return shown;
}
