// Pointer, wheel, context-menu and drop handling of the board view.
#include "ui/board/board_view.h"

#include "drawing/palette.h"
#include "ui/board/board_accessibility.h"
#include "ui/board/board_texts.h"
#include "ui/board/image_cache.h"
#include "ui/board/reader_events.h"
#include "workspace/commands.h"
#include "workspace/mime_exchange.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

bool togglesSelection(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
}

// Where the board must be repainted: a few boxes as they are, many as the rectangle around them
// (a region of thousands of boxes costs more to build than the paint it would save, and the paint
// takes it whole anyway).
class DirtyArea final
{
public:
    // The bounds take in every box from the first one on, because after the sixteenth the region
    // stops growing and only the bounds are still complete.
    void add(const QRect& box)
    {
        m_bounds |= box;
        if (++m_parts <= MOST_PARTS)
            m_region += box;
    }
    void repaint(QWidget& widget) const
    {
        if (m_parts > MOST_PARTS)
            widget.update(m_bounds);
        else if (!m_region.isEmpty())
            widget.update(m_region);
    }

private:
    // A moved item adds two boxes, so eight moved items (16 boxes) are repainted as a region and
    // nine (18 boxes) as one rectangle.
    static constexpr int MOST_PARTS = 16;
    QRegion m_region;
    QRect m_bounds;
    int m_parts = 0;
};

} // namespace

BoardView::BoardView(Workspace& workspace, ImageCache& cache, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_cache(cache), m_loupe(new ColourLoupe(this))
{
    installBoardAccessibility();
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    connect(&m_cache, &ImageCache::imageReady, this, &BoardView::showImage);
    m_animations.setPaused(m_workspace.animationPaused());
    connect(&m_workspace, &Workspace::animationPausedChanged, &m_animations,
            &Animations::setPaused);
    connect(&m_animations, &Animations::frameReady, this, &BoardView::showImage);
    connect(&m_animations, &Animations::restarted, this, qOverload<>(&BoardView::update));
    connect(&Palette::instance(), &Palette::changed, this, [this] {
        m_dot = QPixmap();
        update();
    });
}

void BoardView::setDoc(Doc* doc)
{
    // A turn shown on one project is not carried to another, nor is a crop.
    if (doc != m_doc) {
        cancelTurn();
        leaveCrop();
    }
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    m_doc = doc;
    if (!m_doc)
        stopPicking();
    m_animations.stop();
    m_shownView.reset();
    m_fillPending = m_doc != nullptr;
    if (m_doc) {
        m_shownView = m_doc->view();
        m_shownItems = m_doc->items();
        connect(m_doc, &Doc::itemsChanged, this, [this](const ItemList& items) {
            showItems(items);
            updateSummary();
            // The image being cropped was changed or removed by something else: its crop no
            // longer fits it.
            if (m_crop && std::none_of(items.cbegin(), items.cend(), [this](const Item& item) {
                    return item == m_crop->original;
                }))
                leaveCrop();
        });
        connect(m_doc, &Doc::selectionChanged, this, [this] {
            update();
            updateSummary();
            announceSelection();
        });
        connect(m_doc, &Doc::viewChanged, this, [this] {
            showView();
            updateSummary();
        });
    }
    update();
    updateSummary();
}

void BoardView::updateSummary()
{
    QString summary = m_doc ? boardSummary(*m_doc) : QString();
    if (summary == m_summary)
        return;
    // Stored before the event goes out, so whoever reacts to it by asking for summary() gets the
    // new text.
    m_summary = std::move(summary);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    tellReaders(event);
}

void BoardView::announceSelection()
{
    QAccessibleEvent event(this, QAccessible::SelectionWithin);
    tellReaders(event);
}

void BoardView::showImage(DisplayHandle shared)
{
    if (!m_doc)
        return;
    // Where the images of a crowded board show is most of it: that is repainted whole, without
    // going over its items.
    constexpr std::size_t CROWDED = 4096;
    const std::optional<std::vector<qsizetype>> near = itemsNear(QRectF(rect()), CROWDED);
    if (!near) {
        update();
        return;
    }
    const View& view = m_doc->view();
    const AssetTable& assets = m_doc->assets();
    const ItemList& items = m_doc->items();
    DirtyArea dirty;
    for (const qsizetype index : *near) {
        const Item& item = items[index];
        const auto asset = assets.constFind(item.assetId);
        if (asset == assets.constEnd() || !(m_cache.sharedHandle(asset->url()) == shared))
            continue;
        if (const std::optional<QRect> box = reachOf(item, view))
            dirty.add(*box);
    }
    dirty.repaint(*this);
}

std::vector<qsizetype> BoardView::itemsNear(const QRectF& area)
{
    // No count can exceed the largest size_t, so the result always holds a value here.
    return *itemsNear(area, std::numeric_limits<std::size_t>::max());
}

std::optional<std::vector<qsizetype>> BoardView::itemsNear(const QRectF& area, std::size_t limit)
{
    const ItemList& items = m_doc->items();
    // m_indexedItems keeps a reference to the list's shared data, so when the document edits its
    // list the two detach and the sharing test fails. A stale index is found this way without
    // comparing items. Needs a document.
    if (!m_indexedItems.isSharedWith(items) || m_index.size() != items.size()) {
        m_index = ItemIndex(items);
        m_indexedItems = items;
    }
    // The marks around a box, and the rounding of its edges to whole pixels, reach beyond it; so
    // may the rounding of far coordinates, which the margin's second part covers.
    constexpr double reach = ItemShadows::BLUR + ItemShadows::DROP + HANDLE_REACH + 2;
    const View& view = m_doc->view();
    const QRectF screen = area.adjusted(-reach, -reach, reach, reach);
    // Undoes screen = world * zoom + view: with view.x 100 and zoom 2, a left edge at 300 on
    // screen is (300 - 100) / 2 = 100 in the world.
    const QRectF world(
        QPointF((screen.left() - view.x) / view.zoom, (screen.top() - view.y) / view.zoom),
        QPointF((screen.right() - view.x) / view.zoom, (screen.bottom() - view.y) / view.zoom));
    const double far = std::max({std::abs(world.left()), std::abs(world.right()),
                                 std::abs(world.top()), std::abs(world.bottom()),
                                 std::abs(view.x / view.zoom), std::abs(view.y / view.zoom)});
    // The first part is one screen pixel in world units, 0.5 at zoom 2. The second grows with the
    // largest coordinate involved, because a double's rounding error does: at 1e12 it adds one
    // unit.
    const double margin = 1 / view.zoom + far * 1e-12;
    return m_index.queryAtMost(world.adjusted(-margin, -margin, margin, margin), limit);
}

std::optional<QRect> BoardView::reachOf(const Item& item, const View& view) const
{
    // The shadow reaches beyond the box; upper items over it are painted again with it.
    constexpr double reach = ItemShadows::BLUR + ItemShadows::DROP + HANDLE_REACH;
    const QRectF onScreen = screenRect(item, view);
    if (!isFinite(onScreen))
        return std::nullopt;
    // The box is cut while still in floating point, because a far or hugely zoomed item can have
    // edges that do not fit the integers of a QRect. Rounding outwards then keeps partly covered
    // pixels.
    return cutTo(onScreen.adjusted(-reach, -reach, reach, reach), QRectF(rect())).toAlignedRect() &
           rect();
}

void BoardView::showItems(const ItemList& items)
{
    const ItemList before = std::exchange(m_shownItems, items);
    // A nudge or a drag on a board of a thousand items repaints two small boxes, not the board.
    // Items added, removed or restacked, the hint coming or going, and the menu over the board
    // repaint it all.
    const View& view = m_doc->view();
    // Both boxes of a changed item are worked out with the current view, so the old one is right
    // only if the screen still shows that view.
    const bool sameView = m_shownView && *m_shownView == view;
    DirtyArea dirty;
    bool everything = !sameView || m_menu || before.size() != items.size() || items.isEmpty();
    for (qsizetype i = 0; !everything && i < items.size(); ++i) {
        // Lists of equal length are compared position by position, so an item that changed its
        // place in the stack shows up as a different id.
        if (before[i].id != items[i].id || before[i].assetId != items[i].assetId) {
            everything = true;
        } else if (!(before[i] == items[i])) {
            const std::optional<QRect> was = reachOf(before[i], view);
            const std::optional<QRect> now = reachOf(items[i], view);
            // A box that is not finite has no known place on screen, so the partial repaint is
            // given up.
            everything = !was || !now;
            if (!everything) {
                dirty.add(*was);
                dirty.add(*now);
            }
        }
    }
    if (everything) {
        update();
        return;
    }
    dirty.repaint(*this);
}

void BoardView::showView()
{
    const View now = m_doc->view();
    // Updated whichever way the board is repainted below, since the next change is measured from
    // here and showItems() relies on it too.
    const std::optional<View> before = std::exchange(m_shownView, now);
    // The grid, the items and their marks all move with the view; the hint and the menu stay put.
    if (!before || before->zoom != now.zoom || m_menu || m_doc->items().isEmpty()) {
        update();
        return;
    }
    const double dx = now.x - before->x;
    const double dy = now.y - before->y;
    const double ratio = devicePixelRatioF();
    // The tolerance absorbs the rounding left by subtracting two doubles. The pixel ratio is
    // tested as well: at 1.5, a shift of 3 would be 4.5 device pixels.
    const auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-6; };
    // Whole device pixels only: a fraction would round each item's edges differently.
    if (!whole(dx) || !whole(dy) || !whole(ratio) || std::abs(dx) >= width() ||
        std::abs(dy) >= height()) {
        update();
        return;
    }
    // Moves the pixels already on screen and has Qt ask for a paint of the uncovered strip only.
    // The shift is smaller than the board here, so the conversion to int cannot overflow.
    scroll(int(std::round(dx)), int(std::round(dy)));
}

QString BoardView::handlesFor() const
{
    if (!m_doc || m_doc->selection().size() != 1)
        return QString();
    return *m_doc->selection().cbegin();
}

void BoardView::closeMenu()
{
    if (!m_menu)
        return;
    // The hovered and pressed entries are positions in this menu's list, so they go with it and
    // cannot point into the next one.
    m_menu.reset();
    m_hoveredEntry = -1;
    m_pressedEntry = -1;
    update();
}

void BoardView::run(Command command)
{
    closeMenu();
    if (!m_doc)
        return;
    CommandHooks hooks;
    hooks.startPicking = [this] { startPicking(); };
    hooks.startCrop = [this] { startCrop(); };
    runCommand(command, m_workspace, hooks);
}

void BoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The context menu is later placed within this viewport, so it has to follow the widget's
    // size.
    m_workspace.setViewport({width(), height()});
}

void BoardView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (m_picking) {
        if (event->button() == Qt::LeftButton)
            pickAt(point);
        return;
    }
    if (m_menu && m_menu->panelRect().contains(point)) {
        // The menu takes every press made on it; none reaches the board.
        m_pressedEntry = event->button() == Qt::LeftButton ? m_menu->entryAt(point) : -1;
        return;
    }
    if (!m_doc) {
        closeMenu();
        return;
    }
    if (cropPress(*event))
        return;
    const ItemList& items = m_doc->items();
    const Hit hit = hitTest(items, m_doc->view(), handlesFor(), point);
    if (event->button() == Qt::LeftButton && hit.corner && hit.turn) {
        m_drag =
            Drag{point, QPointF(), std::nullopt, ItemTurn(items[hit.index], m_doc->toWorld(point))};
        return;
    }
    if (event->button() == Qt::LeftButton && hit.corner) {
        m_drag = Drag{point, QPointF(), ItemGesture::resize(items[hit.index], *hit.corner),
                      std::nullopt};
        return;
    }
    if (event->button() == Qt::LeftButton && hit.index >= 0) {
        itemPress(*event, items[hit.index]);
        return;
    }
    backgroundPress(*event);
}

void BoardView::backgroundPress(const QMouseEvent& event)
{
    closeMenu();
    if (event.button() != Qt::LeftButton && event.button() != Qt::MiddleButton)
        return;
    if (event.button() == Qt::LeftButton && !togglesSelection(event.modifiers()))
        m_doc->select({});
    m_drag = Drag{event.position(), QPointF(m_doc->view().x, m_doc->view().y), std::nullopt,
                  std::nullopt};
    setCursor(Qt::ClosedHandCursor);
}

void BoardView::itemPress(const QMouseEvent& event, const Item& item)
{
    closeMenu();
    std::optional<ItemGesture> gesture =
        ItemGesture::pressItem(*m_doc, item.id, togglesSelection(event.modifiers()));
    if (gesture)
        m_drag = Drag{event.position(), QPointF(), std::move(gesture), std::nullopt};
}

void BoardView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (m_doc)
        m_workspace.setPointer(m_doc->toWorld(point));
    if (m_picking) {
        showLoupe(point);
        return;
    }
    // In crop mode only a pan of the middle button is a drag of the board.
    if (m_doc && !m_drag && cropMove(point, event->buttons()))
        return;
    if (!m_drag || !m_doc) {
        if (m_menu) {
            const qsizetype hovered = m_menu->entryAt(point);
            if (hovered != m_hoveredEntry) {
                m_hoveredEntry = hovered;
                update();
            }
        }
        updateCursor(point);
        return;
    }
    Drag& drag = *m_drag;
    if (drag.turn) {
        turnMove(*event);
        return;
    }
    const QPointF delta = point - drag.start;
    if (!drag.items) {
        m_doc->setView({drag.viewAtStart.x() + delta.x(), drag.viewAtStart.y() + delta.y(),
                        m_doc->view().zoom});
        return;
    }
    // The threshold is on screen: a press that wanders a little is still a click at any zoom.
    if (!drag.items->started() && std::hypot(delta.x(), delta.y()) < DRAG_THRESHOLD)
        return;
    const bool keepAspect = !(event->modifiers() & Qt::ShiftModifier);
    drag.items->update(*m_doc, delta / m_doc->view().zoom, keepAspect);
}

void BoardView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_menu && m_pressedEntry >= 0) {
        const qsizetype entry = m_menu->entryAt(event->position());
        const QList<MenuEntry> entries = m_menu->entries();
        const bool chosen = entry == m_pressedEntry && entries[entry].enabled;
        m_pressedEntry = -1;
        if (chosen)
            run(entries[entry].action);
        return;
    }
    cropRelease();
    endGesture(event->modifiers());
    if (!rect().contains(event->position().toPoint()))
        m_workspace.setPointer(std::nullopt);
    updateCursor(event->position());
}

void BoardView::endGesture(Qt::KeyboardModifiers modifiers)
{
    if (!m_drag)
        return;
    const Drag drag = *m_drag;
    m_drag.reset();
    if (m_doc && drag.items)
        drag.items->finish(*m_doc, togglesSelection(modifiers));
    if (m_doc && drag.turn)
        drag.turn->finish(*m_doc);
}

void BoardView::wheelEvent(QWheelEvent* event)
{
    closeMenu();
    if (!m_doc)
        return;
    // A wheel notch is reported in eighths of a degree, 120 to the notch, and scrolls as many
    // lines as the system's setting; touchpads report pixels.
    constexpr double ANGLE_PER_NOTCH = 120;
    constexpr double PIXELS_PER_LINE = 33;
    // The zoom changes by e to the power of the pixels scrolled times the rate; Ctrl is faster.
    constexpr double ZOOM_RATE = 0.0015;
    constexpr double ZOOM_RATE_WITH_CTRL = 0.01;
    // With three lines per notch, one notch away from the user is 120 / 120 * 3 * 33 = 99 pixels,
    // and d is -99.
    const double d = event->pixelDelta().isNull()
                         ? -event->angleDelta().y() / ANGLE_PER_NOTCH *
                               QApplication::wheelScrollLines() * PIXELS_PER_LINE
                         : -double(event->pixelDelta().y());
    const double k = (event->modifiers() & Qt::ControlModifier) ? ZOOM_RATE_WITH_CTRL : ZOOM_RATE;
    // For that notch the factor is exp(0.1485), about 1.16, or about 2.7 with Ctrl. Being
    // exponential, equal scrolling back gives the inverse factor.
    m_doc->zoomAt(std::exp(-d * k), event->position());
}

void BoardView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPointF point = event->pos();
    if (!m_doc || m_picking || m_crop || (m_menu && m_menu->panelRect().contains(point)))
        return;
    Hit hit = hitTest(m_doc->items(), m_doc->view(), handlesFor(), point);
    // A turn handle lies outside its item: the menu is that of whatever is below it.
    if (hit.turn)
        hit = hitTest(m_doc->items(), m_doc->view(), QString(), point);
    const bool onItem = hit.index >= 0;
    if (onItem) {
        const QString id = m_doc->items()[hit.index].id;
        if (!m_doc->selection().contains(id))
            m_doc->select({id});
    }
    m_menu = BoardMenu::openAt(point, m_workspace.viewport(), onItem, !m_doc->items().isEmpty(),
                               m_workspace.bridge().windowModes(),
                               showsAnimation() ? std::optional(m_workspace.animationPaused())
                                                : std::nullopt,
                               onItem && m_doc->selectedAllGrey());
    m_hoveredEntry = m_menu->entryAt(point);
    update();
}

bool BoardView::showsAnimation() const
{
    if (!m_doc || !m_animations.anyAnimated())
        return false;
    const AssetTable& assets = m_doc->assets();
    return std::any_of(assets.cbegin(), assets.cend(), [this](const Asset& asset) {
        return m_animations.isAnimated(m_cache.sharedHandle(asset.url()));
    });
}

QSet<quint64> BoardView::animationsOnScreen(const QSet<quint64>& playing)
{
    if (!m_doc || !isVisible() || window()->isMinimized())
        return {};
    // A crowded board counts every animation that its paints drew as on screen.
    constexpr std::size_t CROWDED = 4096;
    const std::optional<std::vector<qsizetype>> near = itemsNear(QRectF(rect()), CROWDED);
    if (!near)
        return playing;
    const View& view = m_doc->view();
    const AssetTable& assets = m_doc->assets();
    const ItemList& items = m_doc->items();
    QSet<quint64> shown;
    for (const qsizetype index : *near) {
        const Item& item = items[index];
        const auto asset = assets.constFind(item.assetId);
        if (asset == assets.constEnd())
            continue;
        const quint64 key = m_cache.sharedHandle(asset->url()).key;
        if (!playing.contains(key) || shown.contains(key))
            continue;
        const std::optional<QRect> box = reachOf(item, view);
        if (box && !box->isEmpty())
            shown.insert(key);
    }
    return shown;
}

bool BoardView::event(QEvent* event)
{
    // A hidden or minimised window shows nothing: its animations stop until it paints again.
    if (event->type() == QEvent::Hide)
        m_animations.stop();
    // The window gave the pointer to another one (a dialog, another program): a turn under way
    // leaves its item as it was.
    if (event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate)
        cancelTurn();
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // Only a menu entry that cannot be chosen has a tip: why not. It goes when the pointer leaves
    // the entry.
    const auto& help = static_cast<const QHelpEvent&>(*event);
    const qsizetype entry = m_menu ? m_menu->entryAt(help.pos()) : -1;
    const QString reason = entry >= 0 ? m_menu->entries()[entry].reason : QString();
    if (reason.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help.globalPos(), reason, this, m_menu->entryRects()[entry].toRect());
    }
    return true;
}

void BoardView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_drag)
        m_workspace.setPointer(std::nullopt);
    if (m_picking)
        showLoupe(std::nullopt);
    if (m_hoveredEntry >= 0) {
        m_hoveredEntry = -1;
        update();
    }
}

void BoardView::updateCursor(QPointF point)
{
    if (m_picking) {
        setCursor(Qt::CrossCursor);
        return;
    }
    if (m_drag && !m_drag->items) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (m_menu && m_menu->panelRect().contains(point)) {
        const qsizetype entry = m_menu->entryAt(point);
        const bool active = entry >= 0 && m_menu->entries()[entry].enabled;
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    if (m_drag)
        return;
    if (m_crop) {
        cropCursor(point);
        return;
    }
    const Hit hit = m_doc ? hitTest(m_doc->items(), m_doc->view(), handlesFor(), point) : Hit{};
    if (hit.corner && hit.turn) {
        setCursor(turnCursor());
    } else if (hit.corner) {
        static constexpr Qt::CursorShape SHAPES[] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                     Qt::SizeHorCursor, Qt::SizeVerCursor};
        setCursor(SHAPES[int(cornerSlant(*hit.corner, m_doc->items()[hit.index].rotation))]);
    } else {
        setCursor(hit.index >= 0 ? Qt::SizeAllCursor : Qt::OpenHandCursor);
    }
}

void BoardView::dragEnterEvent(QDragEnterEvent* event)
{
    if (carriesFiles(*event->mimeData())) {
        // Copy is set explicitly, so a source that proposes a move is not told its files were
        // moved away. The same holds for the move and drop events.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void BoardView::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesFiles(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void BoardView::dropEvent(QDropEvent* event)
{
    // Without a document the drop is left unaccepted, as there is nothing to add the files to.
    if (!m_doc || !carriesFiles(*event->mimeData()))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_workspace.addMimeData(*event->mimeData(), m_doc->toWorld(event->position()));
}
