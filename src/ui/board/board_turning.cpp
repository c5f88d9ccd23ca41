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
    // Most of a circle, clockwise from the lower left over the top to the right (arc angles turn
    // counter-clockwise from three o'clock).
    const QRectF circle(3, 5, 14, 14);
    constexpr double FROM = 220;
    constexpr double SWEEP = -220;
    QPainterPath arc;
    arc.arcMoveTo(circle, FROM);
    arc.arcTo(circle, FROM, SWEEP);
    // The head points on along the circle, clockwise, at the arc's end.
    const double last = (FROM + SWEEP) * M_PI / 180;
    const QPointF end =
        circle.center() + QPointF(std::cos(last), -std::sin(last)) * (circle.width() / 2);
    const QTransform along = QTransform::fromTranslate(end.x(), end.y())
                                 .rotate(std::atan2(std::cos(last), std::sin(last)) * 180 / M_PI);
    QPainterPath head;
    head.addPolygon(along.map(QPolygonF({QPointF(5, 0), QPointF(-2, -4.5), QPointF(-2, 4.5)})));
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
