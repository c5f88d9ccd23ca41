/*
 * Accepting an event keeps Qt from passing it on to the parent widget; only a press does more and
 * emits closeRequested().
 */
#include "ui/shell/veil.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

void Veil::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit closeRequested();
}

void Veil::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void Veil::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void Veil::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void Veil::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}
