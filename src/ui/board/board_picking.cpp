// Colour picking on the board view: the mode, the loupe that follows the pointer and the click
// that copies the colour.
#include "ui/board/board_view.h"
#include "workspace/workspace.h"

#include <QCursor>

#include <utility>

void BoardView::startPicking()
{
    if (m_picking || !m_doc || m_drag || m_crop)
        return;
    closeMenu();
    m_picking = true;
    setCursor(Qt::CrossCursor);
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    showLoupe(underMouse() || rect().contains(pointer.toPoint()) ? std::optional(pointer)
                                                                 : std::nullopt);
}

bool BoardView::stopPicking()
{
    if (!std::exchange(m_picking, false))
        return false;
    showLoupe(std::nullopt);
    updateCursor(mapFromGlobal(QCursor::pos()));
    return true;
}

void BoardView::showLoupe(std::optional<QPointF> point)
{
    m_pickPoint = point;
    if (!m_picking || !point || !QRectF(rect()).contains(*point)) {
        m_pickPoint.reset();
        m_loupe->hide();
        m_loupe->setSample({});
        return;
    }
    // Moved before it is sampled: the board is drawn without it anyway, and the sample then
    // paints it once where it ends up.
    m_loupe->follow(*point);
    m_sampling = true;
    ColourSample sample = sampleAround(*this, *point);
    m_sampling = false;
    m_loupe->setSample(std::move(sample));
    m_loupe->show();
    m_loupe->raise();
}

void BoardView::resampleLater()
{
    if (std::exchange(m_resamplePending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resamplePending = false;
            if (m_picking && m_pickPoint)
                showLoupe(m_pickPoint);
        },
        Qt::QueuedConnection);
}

void BoardView::pickAt(QPointF point)
{
    m_sampling = true;
    const ColourSample sample = sampleAround(*this, point);
    m_sampling = false;
    if (sample.centre.isValid())
        m_workspace.copyText(colourCode(sample.centre),
                             QStringLiteral("Copied ") + colourCode(sample.centre));
    stopPicking();
}
