// The board of the active project: draws its dot grid, items, selection, handles, the empty-board
// hint and the context menu, turns pointer, wheel and drop events into edits of the document, crops
// one image at a time (crop_mode.h) and picks colours off what it shows.
// To assistive technology it is a graphic whose description sums up the board, announced as it
// changes (board_accessibility.h). One widget made by the shell and given each active document in
// turn; UI thread.
#pragma once

#include "drawing/grey_levels.h"
#include "drawing/item_shadows.h"
#include "model/doc.h"
#include "model/item_gesture.h"
#include "model/item_index.h"
#include "model/item_turn.h"
#include "ui/board/animations.h"
#include "ui/board/board_geometry.h"
#include "ui/board/board_menu.h"
#include "ui/board/colour_loupe.h"
#include "ui/board/crop_mode.h"
#include "ui/board/scaled_images.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class ImageCache;
class QKeyEvent;
class Workspace;

// The pointer gesture in progress: a pan of the view, or a gesture on the items.
struct Drag
{
    QPointF start;                    // pointer at the press, board pixels
    QPointF viewAtStart;              // pan: the view's x and y at the press
    std::optional<ItemGesture> items; // move or resize; none for a pan or a turn
    std::optional<ItemTurn> turn;     // a turn handle's drag
};

class BoardView final : public QWidget
{
    Q_OBJECT
public:
    BoardView(Workspace& workspace, ImageCache& cache, QWidget* parent = nullptr);

    Doc* doc() const { return m_doc; }
    void setDoc(Doc* doc);
    const std::optional<Drag>& drag() const { return m_drag; }
    const std::optional<BoardMenu>& menu() const { return m_menu; }
    // The id of the one selected item, which gets handles; empty otherwise.
    QString handlesFor() const;

    // The board summed up for assistive technology ("images: 2, selected: 1, Zoom: 100%"); empty
    // without a document.
    const QString& summary() const { return m_summary; }

    // Bytes of what the board keeps to draw faster: shadows, images scaled to their size and the
    // grey levels of grey items.
    qint64 drawingBytes() const
    {
        return m_shadows.heldBytes() + m_scaled.heldBytes() + m_grey.heldBytes();
    }

    // The animated images playing on this board.
    const Animations& animations() const { return m_animations; }

    // Runs a menu command on the shown document, the workspace's active one; the menu closes
    // first.
    void run(Command command);

    // Colour picking (board_picking.cpp). While it is on, the pointer is a cross with the loupe
    // beside it; a primary click puts the code of the colour under it on the clipboard and ends
    // it, and no press selects, moves, pans or opens the menu. It starts only while a document is
    // shown, no gesture is in progress and no image is being cropped, and closes the menu.
    bool picking() const { return m_picking; }
    void startPicking();
    // True when the board was picking.
    bool stopPicking();
    const ColourLoupe& loupe() const { return *m_loupe; }

    // Crop mode (board_cropping.cpp) on the one selected image: the whole image shows with the
    // part outside its frame dimmed, and dragging the frame's edges and corners moves the crop over
    // the image. Enter or a click outside the image keeps the crop as one history step; Escape
    // leaves the item as it was. It starts only while one image is selected, its size is known and
    // no gesture is in progress.
    void startCrop();
    const std::optional<CropMode>& crop() const { return m_crop; }

    // A key the board takes before the window's commands see it: Escape during a turn leaves the
    // item as it was; in crop mode Enter keeps the crop, Escape leaves it and every other key does
    // nothing. False for a key the board leaves to the commands.
    bool takeKey(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void closeMenu();
    // Puts the loupe beside the point with the pixels around it; hides it for none.
    void showLoupe(std::optional<QPointF> point);
    // Reads the pixels under the loupe again once the board has painted what it is painting now.
    void resampleLater();
    // Copies the code of the colour drawn at the point and ends picking.
    void pickAt(QPointF point);
    // Sums the board up again and tells assistive technology when that reads differently.
    void updateSummary();
    // Tells assistive technology that the selection on the board changed.
    void announceSelection();
    void backgroundPress(const QMouseEvent& event);
    void itemPress(const QMouseEvent& event, const Item& item);
    void endGesture(Qt::KeyboardModifiers modifiers);
    // Ends a turn handle's drag with the item as it was at the press (board_turning.cpp).
    void cancelTurn();
    void turnMove(const QMouseEvent& event);
    // The cursor over a turn handle, drawn once.
    static const QCursor& turnCursor();
    void updateCursor(QPointF point);
    // Crop mode's pointer (board_cropping.cpp): true when crop mode took the event. A release
    // ends a drag of the frame's edges.
    bool cropPress(const QMouseEvent& event);
    bool cropMove(QPointF point, Qt::MouseButtons held);
    void cropRelease();
    void cropCursor(QPointF point);
    // Ends crop mode keeping the crop (one history step when it changed), or leaving it.
    void keepCrop();
    void leaveCrop();
    // Draws crop mode's whole image with the part outside the frame dimmed, then the frame and
    // its handles, over everything else on the board.
    void paintCrop(QPainter& painter);
    // Shows the document's new view: a pan by whole pixels at the same zoom moves what is on screen
    // and paints only what comes into view; anything else repaints the board.
    void showView();
    // Repaints where the items that show this image are; the rest of the board stays as it is.
    // Repaints the items whose image the image cache's shared handle names.
    void showImage(DisplayHandle shared);
    // Shows the document's new item list: where items moved or changed size (before and after),
    // when the same items are in the same order; anything else repaints the board.
    void showItems(const ItemList& items);
    // Where an item is drawn on screen with its shadow and handles, within the board; empty when
    // it is not on the board, none when its box is not finite.
    std::optional<QRect> reachOf(const Item& item, const View& view) const;
    // The positions of the items that may show (with their shadows and handles) in an area of the
    // board, in stacking order; the index behind it is made again after the items change.
    std::vector<qsizetype> itemsNear(const QRectF& area);
    // The same, or none when there are more than `limit`.
    std::optional<std::vector<qsizetype>> itemsNear(const QRectF& area, std::size_t limit);
    void paintItems(QPainter& painter, const QRect& area);
    void paintGrid(QPainter& painter, const QRect& area);
    void paintHint(QPainter& painter);
    // Has the image cache decode the small level of every image of the document in the background,
    // in the order the items are stacked.
    void fillSmallLevels();
    // Which of the playing animations (shared handles) show on the board now: none while the board
    // cannot be seen.
    QSet<quint64> animationsOnScreen(const QSet<quint64>& playing);
    // Whether the shown document has an image known to be animated.
    bool showsAnimation() const;

    Workspace& m_workspace;
    ImageCache& m_cache;
    QPointer<Doc> m_doc;
    std::optional<Drag> m_drag;
    std::optional<BoardMenu> m_menu;
    qsizetype m_hoveredEntry = -1;
    qsizetype m_pressedEntry = -1;
    ItemShadows m_shadows;
    ScaledImages m_scaled{[this](DisplayHandle shared) { showImage(shared); }};
    GreyLevels m_grey;
    Animations m_animations{
        [this](const QSet<quint64>& playing) { return animationsOnScreen(playing); }};
    QPixmap m_dot;
    // The document's view as the board last showed it; none until it shows a document.
    std::optional<View> m_shownView;
    // The document's item list as the board last showed it.
    ItemList m_shownItems;
    // The spatial index and the item list it was made for.
    ItemIndex m_index;
    ItemList m_indexedItems;
    // A document was given and its images' small levels are to be filled after the first paint,
    // which asks first for the images on screen.
    bool m_fillPending = false;
    QString m_summary;
    ColourLoupe* m_loupe;
    bool m_picking = false;
    // The board is drawing a sample for the loupe, not the screen.
    bool m_sampling = false;
    bool m_resamplePending = false;
    // The pointer while picking; none while it is off the board.
    std::optional<QPointF> m_pickPoint;
    std::optional<CropMode> m_crop;
};
