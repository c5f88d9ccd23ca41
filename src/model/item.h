// Plain values of the board model: a placed image, an item list, a board's pan and zoom, and the
// board area's size. Copied freely; used on the UI thread and by the project reader and writer.
#pragma once

#include <QList>
#include <QString>

// One placed image. Never changed in place: an edit makes a new record.
struct Item
{
    QString id;
    QString assetId;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    friend bool operator==(const Item&, const Item&) = default;
};

// The items of a board in stacking order, first drawn lowest. Implicitly shared: copies are cheap
// and an edit builds a new list, so a list kept by the undo history stays exactly as it was.
using ItemList = QList<Item>;

// Pan and zoom: the screen position of the world origin relative to the board area's top-left
// corner, and screen pixels per world unit.
struct View
{
    double x = 0;
    double y = 0;
    double zoom = 1;

    friend bool operator==(const View&, const View&) = default;
};

// The board area's size in whole screen pixels.
struct Viewport
{
    int w = 800;
    int h = 600;

    friend bool operator==(const Viewport&, const Viewport&) = default;
};
