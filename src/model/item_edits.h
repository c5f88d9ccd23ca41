// How the image commands change one item: turning it about a point, mirroring it, fading it and
// showing its whole image again, each giving a new record. Free functions of the board model;
// used on the UI thread by the document's edits.
#pragma once

#include "model/item.h"

#include <QPointF>

#include <optional>

inline constexpr int MIN_OPACITY_PERCENT = 10;
inline constexpr int MAX_OPACITY_PERCENT = 100;

enum class Mirror { Horizontally, Vertically };

// An angle in degrees as an item keeps it: from 0 up to (not including) 360, never -0.
double normalisedRotation(double degrees);

// The item turned clockwise by `degrees` about a board point: the centre of its box turns about
// the point and its rotation grows by the angle; its size stays. Quarter turns move the centre
// without rounding, so turning back gives the same numbers wherever the sums come out exact; about
// the box's own centre (x + w / 2, y + h / 2) the position stays exactly as it is. None when the
// turned box would leave the finite numbers.
std::optional<Item> turnedAbout(const Item& item, QPointF pivot, double degrees);

// Mirrored as the user sees it, about the item's own centre: the image is flipped within the box
// and a turned box turns the other way, so that left and right (or top and bottom) swap on the
// board whatever the rotation.
Item mirrored(const Item& item, Mirror axis);

// The opacity in whole percents, as the opacity commands count it.
int opacityPercent(const Item& item);
// The opacity for a number of whole percents, held to 10..100 %. The percent divided by 100, so
// that stepping never drifts from the numbers a digit key gives.
double opacityForPercent(int percent);

// The whole image shown again at the same scale: the box grows by what the crop left out, so the
// part that was shown stays where it was on the board, turned and mirrored as it was. None when
// the grown box would leave the finite numbers.
std::optional<Item> uncropped(const Item& item);

// Uncropped as uncropped() does (the crop stays where the box cannot grow), then upright about
// the box's centre, unmirrored, opaque and in colour.
Item plainImage(const Item& item);
