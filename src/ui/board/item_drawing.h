// How a board's items are drawn: per item its shadow, then its image on whole pixels, cut to the
// board, in stacking order; an item of a pixel or two as its image's average colour alone. Shared
// by the board view and by olvarent-tool's render and thumbnail, so that a board drawn into a file
// looks as it does in the window. Free function over values; the thread that paints (the UI thread
// for the view, the tool's main thread).
#pragma once

#include "model/doc.h"
#include "ui/board/image_cache.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

class ItemShadows;
class QPainter;

// Where the drawing gets the pixels of the images that items show.
class ItemImages
{
public:
    virtual ~ItemImages() = default;
    // The image of a handle for a box of `onScreen` device pixels, as the image cache answers.
    virtual ImageCache::Lookup image(DisplayHandle handle, QSizeF onScreen) = 0;
    // `source` smoothly scaled to `size` device pixels for a screen of the given pixel ratio; null
    // while no such copy is at hand (the image is then scaled while it is drawn, unsmoothed).
    virtual const QImage* scaled(DisplayHandle handle, const QImage& source, QSize size,
                                 qreal ratio) = 0;
};

// One paint of a board's items.
struct ItemScene
{
    const ItemList& items;
    const AssetTable& assets;
    View view;
    // The whole board on screen, and the part of it being painted.
    QRect board;
    QRect area;
    qreal devicePixelRatio = 1;
    // The positions in `items` of the items that may show in the area, in stacking order (from a
    // spatial index); every item when null.
    const std::vector<qsizetype>* candidates = nullptr;
};

// Items whose box on screen is at most this many device pixels on both sides are drawn as a plain
// box of their image's average colour, without a shadow.
inline constexpr double TINY_ITEM = 2;
// Whether an item's box on screen is so small that its image would show as one colour anyway.
bool isTiny(const QRectF& exactBox, double devicePixelRatio);

// The box an item's image is drawn in, from its box on screen: on whole pixels and at least one
// device pixel across each way, where the box begins, so that an item thinner than a pixel stays
// visible at any zoom, as a tiny one does.
QRectF drawnBox(const QRectF& exactBox, double devicePixelRatio);
// The size in device pixels that an item's image is asked for: its drawn box's, or the exact box's
// for a tiny item, whose colour does not depend on where its pixels fall.
QSizeF askedSize(const QRectF& exactBox, double devicePixelRatio);

// The average colour of a small image (at most 64 x 64 pixels); none for a larger or null one.
std::optional<QColor> averageColour(const QImage& image);

// What the view draws over an item's image before the next item covers it (outline, handles):
// the item, its box on whole pixels, that box cut to the board and the rectangle where marks show.
using ItemMarks = std::function<void(QPainter& painter, const Item& item, const QRectF& box,
                                     const QRectF& shown, const QRectF& visible)>;

// Draws the items that show in the scene's area, lowest first, with the shadows' and the
// placeholder's colours of the palette in force; a tiny item shows its image's average colour
// once a small level of it is ready, the placeholder until then. Boxes that are not finite are
// left out; the rest are cut a margin beyond the board first, so no size or zoom costs more than
// the board shows.
void drawItems(QPainter& painter, const ItemScene& scene, ItemShadows& shadows, ItemImages& images,
               const ItemMarks& marks = {});
