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
    // How the image shows in its box; a new item shows it whole, upright, unmirrored, opaque and
    // in colour. The box (x, y, w, h) is the shown part before turning: itemBox() gives where
    // the turned box lies on the board.
    //
    // Degrees clockwise about the box's centre, from 0 up to (not including) 360.
    double rotation = 0;
    // The part of the image shown, as fractions of its natural width and height, measured on
    // the image as stored (before mirroring): cropX + cropW and cropY + cropH never exceed 1.
    double cropX = 0;
    double cropY = 0;
    double cropW = 1;
    double cropH = 1;
    // From 0.1 to 1.
    double opacity = 1;
    // Mirrored within the box: left and right swapped (flipX), top and bottom (flipY).
    bool flipX = false;
    bool flipY = false;
    // Shown in shades of grey.
    bool grey = false;

    friend bool operator==(const Item&, const Item&) = default;
};

// An item's members (texts and plain values) may be moved in memory as bytes, so a growing list
// of a million items is grown in place rather than copied into a new buffer beside the old one.
Q_DECLARE_TYPEINFO(Item, Q_RELOCATABLE_TYPE);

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
