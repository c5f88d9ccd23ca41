// Turning an item with the turn handles beside its corners: the cursor that shows them, the drag
// that turns the item about its centre, and its end when Escape is pressed or the pointer is lost.
#include "ui/board/board_view.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <utility>

namespace {

// An arrow bent round most of a circle, white with a dark edge so that it shows on any board. Qt
// has no turning cursor of its own.
QCursor makeTurnCursor()
{
    constexpr int SIZE = 24;
    QPixmap pixmap(SIZE, SIZE);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(5, 5, 14, 14);
    QPainterPath arc;
    arc.arcMoveTo(circle, 110);
    arc.arcTo(circle, 110, 250);
    const QPointF end = arc.currentPosition();
    // The head points along the arc's end, clockwise.
    QPainterPath head;
    head.moveTo(end + QPointF(-5, -3));
    head.lineTo(end + QPointF(4, -3));
    head.lineTo(end + QPointF(0, 5));
    head.closeSubpath();
    for (const auto& [colour, width] :
         {std::pair(QColor(0, 0, 0), 4.0), std::pair(QColor(255, 255, 255), 2.0)}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(arc);
        painter.setBrush(colour);
        painter.drawPath(head);
    }
    painter.end();
    return QCursor(pixmap, SIZE / 2, SIZE / 2);
}

} // namespace

const QCursor& BoardView::turnCursor()
{
    static const QCursor cursor = makeTurnCursor();
    return cursor;
}

void BoardView::turnMove(const QMouseEvent& event)
{
    Drag& drag = *m_drag;
    // A move without the button is a release that never came: the pointer was taken elsewhere.
    if (!(event.buttons() & Qt::LeftButton)) {
        cancelTurn();
        updateCursor(event.position());
        return;
    }
    const QPointF delta = event.position() - drag.start;
    if (!drag.turn->started() && std::hypot(delta.x(), delta.y()) < DRAG_THRESHOLD)
        return;
    drag.turn->update(*m_doc, m_doc->toWorld(event.position()),
                      event.modifiers().testFlag(Qt::ShiftModifier));
}

void BoardView::cancelTurn()
{
    if (!m_drag || !m_drag->turn)
        return;
    const ItemTurn turn = *m_drag->turn;
    m_drag.reset();
    if (m_doc)
        turn.cancel(*m_doc);
}
