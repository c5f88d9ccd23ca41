// The ids of an item list, bottom to top: how the model's tests state an order. Test support for
// tests/model; any thread.
#pragma once

#include "model/doc.h"

#include <QStringList>

inline QStringList idsOf(const ItemList& items)
{
    QStringList ids;
    for (const Item& item : items)
        ids.append(item.id);
    return ids;
}
