// Stands in for the board area until the board view exists: fills it with the window's background
// and reports its size to the workspace as the board area's size. Owned by the main window; UI
// thread.
#pragma once

#include "workspace/workspace.h"

#include <QPointer>
#include <QWidget>

class BoardPlaceholder final : public QWidget
{
    Q_OBJECT
public:
    explicit BoardPlaceholder(Workspace& workspace, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<Workspace> m_workspace;
};
