#include "host/board_placeholder.h"

#include <QResizeEvent>

BoardPlaceholder::BoardPlaceholder(Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(&workspace)
{}

void BoardPlaceholder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window may outlive the workspace by a moment while the program shuts down.
    if (m_workspace)
        m_workspace->setViewport({width(), height()});
}
