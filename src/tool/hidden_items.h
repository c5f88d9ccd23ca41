// Which items of a board the tool's picture can leave out because no pixel would change: those
// whose image and shadow lie wholly under an opaque image drawn above them, and the lowest of many
// items on one and the same box, whose shadows (and images) composited once more change nothing.
// A pure function; the tool's main thread.
#pragma once

#include "drawing/shown_part.h"

#include <QRectF>

#include <optional>
#include <vector>

// An item as the picture draws it.
struct DrawnItem
{
    // Its drawn box on screen (drawnBox); not drawn at all when its box is not finite.
    QRectF box;
    bool drawn = true;
    // Drawn as a plain speck of its image's colour, without a shadow.
    bool tiny = false;
    // The image it shows, as far as the picture draws one.
    std::optional<qsizetype> image;
    // How it shows the image: an item covers its box only upright and not faded, and items on
    // one box draw the same pixels only when they show the same image the same way.
    ShownPart part;
    double rotation = 0;
    double opacity = 1;
};

// Per item, whether leaving it out of the picture (of the given rectangle) leaves every pixel as
// it is. `opaque` tells per image whether it is drawn without any transparent pixel.
//
// An item is hidden when its box and shadow within the picture lie inside the box of one opaque
// image drawn later, upright and not faded. Drawing is, per pixel, compositing a fixed source over
// what is there, which moves each channel one way until it stops; so on any pixel the same
// operation repeated stops changing it after 255 changes at most. Of a run of items on the same box
// that no other item's box or shadow touches from the lowest of them up, only the topmost SATURATED
// are kept when one of them is opaque (its image covers the others' inside, their shadows are all
// the same) or when they all show the same image; either only when they are all turned and faded
// alike.
std::vector<bool> hiddenItems(const std::vector<DrawnItem>& items, const std::vector<bool>& opaque,
                              const QRectF& picture);

// Identical draws on one pixel after which another changes nothing.
inline constexpr qsizetype SATURATED = 256;
