// How a board's items are drawn: per item its shadow, then its image, cut to the board, in
// stacking order: an upright item on whole pixels, a turned one smoothly through its frame; each
// cropped, mirrored, faded and in grey as the item says; an item of a pixel or two as its image's
// average colour alone. Shared by the board view and by olvarent-tool's render and thumbnail, so
// that a board drawn into a file looks as it does in the window. Free function over values; the
// thread that paints (the UI thread for the view, the tool's main thread).
#pragma once

#include "drawing/grey_levels.h"
#include "drawing/image_lookup.h"
#include "drawing/shown_part.h"
#include "model/doc.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>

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
    virtual ImageLookup image(DisplayHandle handle, QSizeF onScreen) = 0;
    // The part of `source` that an item shows, smoothly scaled to `size` device pixels for a
    // screen of the given pixel ratio, mirrored, grey and turned as `part` says (shownCopy); null
    // while no such copy is at hand (the image is then scaled while it is drawn, unsmoothed).
    virtual const QImage* scaled(DisplayHandle handle, const QImage& source, const ShownPart& part,
                                 QSize size, qreal ratio) = 0;
    // A level of the handle's image in grey, for a grey item drawn from the level itself: at
    // least its pixels in `part` (GreyLevels::grey).
    virtual GreyPart grey(DisplayHandle handle, const QImage& level, const QRect& part) = 0;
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
    // How far the marks drawn over an item (ItemMarks) reach beyond its box on screen, so that an
    // item whose marks show in the area is drawn; at most MARKS_REACH_LIMIT.
    double marksReach = 0;
};

// The most that marks may reach beyond a box: within it, cutting boxes to the board never shows.
inline constexpr double MARKS_REACH_LIMIT = 16;

// Items whose box on screen is at most this many device pixels on both sides are drawn as a plain
// box of their image's average colour, without a shadow.
inline constexpr double TINY_ITEM = 2;
// Whether an item's box on screen is so small that its image would show as one colour anyway.
bool isTiny(const QRectF& exactBox, double devicePixelRatio);

// The box an item's image is drawn in, from its box on screen: on whole pixels and at least one
// device pixel across each way, where the box begins, so that an item thinner than a pixel stays
// visible at any zoom, as a tiny one does.
QRectF drawnBox(const QRectF& exactBox, double devicePixelRatio);
// The size in device pixels that an item's image is asked for: that of the whole image when its
// shown part fills the item's drawn box (the frame's size for a turned item), or the exact box's
// for a tiny item, whose colour does not depend on where its pixels fall. At most 2^20 a side.
QSizeF askedSize(const Item& item, const View& view, double devicePixelRatio);

// The average colour of a small image (at most 64 x 64 pixels); none for a larger or null one.
std::optional<QColor> averageColour(const QImage& image);

// The transform from an item's own upright frame, (0, 0) to (w, h) in world units, to the screen
// under the view: itemFrame() followed by the view's pan and zoom.
QTransform itemFrameOnScreen(const Item& item, const View& view);

// What the view draws over an item's image before the next item covers it (outline, handles):
// the item, its box on whole pixels (the bounds of its turned box for a turned item), that box cut
// to the board and the rectangle where marks show.
using ItemMarks = std::function<void(QPainter& painter, const Item& item, const QRectF& box,
                                     const QRectF& shown, const QRectF& visible)>;

// Draws the items that show in the scene's area, lowest first, with the shadows' and the
// placeholder's colours of the palette in force; a tiny item shows the average colour of its
// image's shown part once a small level of it is ready, the placeholder until then, in grey and
// faded as the item is. Boxes that are not finite are left out; the rest are cut a margin beyond
// the board first, so no size or zoom costs more than the board shows. An item is faded whole:
// its shadow with its image.
void drawItems(QPainter& painter, const ItemScene& scene, ItemShadows& shadows, ItemImages& images,
               const ItemMarks& marks = {});
