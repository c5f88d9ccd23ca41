// An item's image as the board shows it, at the image's own resolution: the crop, mirrored, turned
// within the bounds of its turned frame, in grey and faded into its alpha. What "Copy image" puts
// on the clipboard for an item that changes how its image shows (one that shows it plainly,
// showsPlainly(), copies the image's own bytes). Free functions; any thread (the copy runs on a
// worker).
#pragma once

#include "model/item.h"

#include <QImage>
#include <QSize>

// The size of imageAsShown's picture for an image of `image` pixels: the crop at one pixel per
// image pixel, within the bounds of its turn.
QSize asShownSize(QSize image, const Item& item);

// The image as the item shows it, premultiplied 32-bit pixels, transparent around a turned frame;
// null when there is no memory for it.
QImage imageAsShown(const QImage& image, const Item& item);
