// Crop mode on the board view: starting it on the selected image, the drags of the frame's edges
// over the image, the keys that end it, and the drawing of the whole image around the frame.
#include "drawing/palette.h"
#include "model/item_box.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

void BoardView::startCrop()
{
    if (m_crop || !m_doc || m_drag || m_picking)
        return;
    const QString id = handlesFor();
    if (id.isEmpty())
        return;
    const ItemList& items = m_doc->items();
    const auto item =
        std::find_if(items.cbegin(), items.cend(), [&](const Item& each) { return each.id == id; });
    if (item == items.cend())
        return;
    const auto asset = m_doc->assets().constFind(item->assetId);
    // An image whose size is not known has nothing to crop against, and one that would lie
    // beyond the finite numbers on screen cannot be shown whole.
    if (asset == m_doc->assets().constEnd() || !(asset->width() > 0) || !(asset->height() > 0))
        return;
    const QSizeF natural(asset->width(), asset->height());
    if (!isFinite(cropImageOnScreen(*item, natural, m_doc->view()).boundingRect()))
        return;
    closeMenu();
    m_crop = CropMode{*item, *item, natural, std::nullopt};
    update();
    cropCursor(mapFromGlobal(QCursor::pos()));
}

void BoardView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on an image crops it; anywhere else it is a second press, as it always was.
    const QPointF point = event->position();
    if (m_doc && !m_crop && !m_picking && !m_drag && event->button() == Qt::LeftButton &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) &&
        !(m_menu && m_menu->panelRect().contains(point))) {
        const Hit hit = hitTest(m_doc->items(), m_doc->view(), handlesFor(), point);
        if (hit.index >= 0 && !hit.corner) {
            // The first click has already selected the image alone.
            m_doc->select({m_doc->items()[hit.index].id});
            startCrop();
            if (m_crop)
                return;
        }
    }
    mousePressEvent(event);
}

void BoardView::keepCrop()
{
    if (!m_crop)
        return;
    const CropMode crop = *std::exchange(m_crop, std::nullopt);
    if (m_doc && !(crop.shown == crop.original)) {
        m_doc->edit([&](const ItemList& items) {
            ItemList next = items;
            for (Item& each : next) {
                if (each.id == crop.original.id)
                    each = crop.shown;
            }
            return next;
        });
    }
    update();
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void BoardView::leaveCrop()
{
    if (!m_crop)
        return;
    m_crop.reset();
    update();
    updateCursor(mapFromGlobal(QCursor::pos()));
}

bool BoardView::takeKey(const QKeyEvent& event)
{
    const int key = event.key();
    if (m_drag && m_drag->turn && key == Qt::Key_Escape) {
        cancelTurn();
        return true;
    }
    if (!m_crop)
        return false;
    if (key == Qt::Key_Escape)
        leaveCrop();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        keepCrop();
    return true;
}

bool BoardView::cropPress(const QMouseEvent& event)
{
    if (!m_crop)
        return false;
    // The middle button pans as anywhere; the others do nothing but what is said here.
    if (event.button() == Qt::MiddleButton)
        return false;
    if (event.button() != Qt::LeftButton)
        return true;
    const View& view = m_doc->view();
    const QPointF point = event.position();
    const CropEdges edges = cropEdgesAt(m_crop->shown, view, point);
    if (edges.any()) {
        m_crop->drag = CropDrag{edges, m_crop->shown, m_doc->toWorld(point)};
        return true;
    }
    if (!cropImageOnScreen(m_crop->shown, m_crop->natural, view)
             .containsPoint(point, Qt::OddEvenFill))
        keepCrop();
    return true;
}

bool BoardView::cropMove(QPointF point, Qt::MouseButtons held)
{
    if (!m_crop)
        return false;
    // A move without the button is a release that went elsewhere: the edges stay where they are.
    if (!(held & Qt::LeftButton))
        m_crop->drag.reset();
    if (m_crop->drag) {
        const CropDrag& drag = *m_crop->drag;
        const QPointF delta = toItemFrame(drag.atPress, m_doc->toWorld(point)) -
                              toItemFrame(drag.atPress, drag.pressedAt);
        m_crop->shown = movedCropEdges(drag.atPress, m_crop->natural, drag.edges, delta);
        update();
    }
    cropCursor(point);
    return true;
}

void BoardView::cropRelease()
{
    if (m_crop)
        m_crop->drag.reset();
}

void BoardView::cropCursor(QPointF point)
{
    if (!m_crop || !m_doc)
        return;
    const CropDrag* drag = m_crop->drag ? &*m_crop->drag : nullptr;
    const CropEdges edges = drag ? drag->edges : cropEdgesAt(m_crop->shown, m_doc->view(), point);
    const bool across = edges.left || edges.right;
    const bool down = edges.top || edges.bottom;
    if (!across && !down) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const double rotation = m_crop->shown.rotation;
    // A side moves along its item's turned axis, which is the north-west corner's diagonal turned
    // back (across) or on (down) by 45 degrees.
    const Slant slant =
        across && down ? cornerSlant(edges.left == edges.top ? Corner::NW : Corner::NE, rotation)
                       : cornerSlant(Corner::NW, rotation + (across ? -45 : 45));
    static constexpr Qt::CursorShape SHAPES[] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                 Qt::SizeHorCursor, Qt::SizeVerCursor};
    setCursor(SHAPES[int(slant)]);
}

void BoardView::paintCrop(QPainter& painter)
{
    const CropMode& crop = *m_crop;
    const View& view = m_doc->view();
    const Item& item = crop.shown;
    const auto asset = m_doc->assets().constFind(item.assetId);
    if (asset == m_doc->assets().constEnd())
        return;
    const Palette& palette = Palette::instance();
    const QPolygonF image = cropImageOnScreen(item, crop.natural, view);
    const QPolygonF frame = cropFrameOnScreen(item, view);
    const QSizeF onScreen = image.boundingRect().size() * devicePixelRatioF();
    const ImageCache::Lookup found = m_cache.image(asset->url(), onScreen);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The outside of the frame: the image as it lies around it, then dimmed. The inside is the
    // item as the board draws it.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addPolygon(image);
    outside.addPolygon(frame);
    painter.save();
    painter.setClipPath(outside, Qt::IntersectClip);
    painter.setOpacity(item.opacity);
    if (!found.image.isNull()) {
        // The level's pixels onto the image's rectangle in the frame, mirrored as the item is.
        const QRectF whole = imageInFrame(item, crop.natural);
        const double sx = whole.width() * view.zoom / found.image.width();
        const double sy = whole.height() * view.zoom / found.image.height();
        const QTransform levelToFrame(item.flipX ? -sx : sx, 0, 0, item.flipY ? -sy : sy,
                                      (item.flipX ? whole.right() : whole.left()) * view.zoom,
                                      (item.flipY ? whole.bottom() : whole.top()) * view.zoom);
        const QTransform levelToBoard = levelToFrame * screenFrame(item, view);
        painter.setTransform(levelToBoard, true);
        if (item.grey) {
            // Only the level's pixels on the board need to be grey: a level too large to keep
            // grey is converted afresh at each paint.
            const QRect onBoard = levelToBoard.inverted().mapRect(QRectF(rect())).toAlignedRect() &
                                  found.image.rect();
            const GreyPart grey = m_grey.grey(found.image, onBoard);
            painter.drawImage(QPointF(grey.origin), grey.image);
        } else {
            painter.drawImage(QPointF(0, 0), found.image);
        }
    } else if (!found.failed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.color(PaletteRole::GridDot));
        painter.drawPolygon(image);
    }
    painter.restore();
    painter.fillPath(outside, palette.color(PaletteRole::Overlay));

    const QColor accent = palette.color(PaletteRole::Accent);
    painter.setPen(QPen(accent, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(frame);
    painter.setTransform(screenFrame(item, view), true);
    painter.setBrush(Qt::white);
    for (const QRectF& handle : cropHandles(item, view))
        painter.drawRect(handle);
    painter.restore();
}
