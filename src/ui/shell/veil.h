// A veil over the window's content: the base of the shell's overlays (the About dialog, the
// keyboard help), modal for the mouse where it lies. It takes every mouse and wheel event and every
// context request, so none reaches the board beneath, and a press of any button asks to close it
// (a double click counts as a press too, through QWidget's own handler). Owned by the shell, which
// closes it on closeRequested(); UI thread.
#pragma once

#include <QWidget>

class Veil : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
