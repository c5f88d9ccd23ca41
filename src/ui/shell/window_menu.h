// The menu of the toolbar's window button: the window's modes for this run (always on top, full
// screen, more or less transparent, click-through), each checked, disabled or explained as it is
// when the menu opens. Owned by the toolbar; UI thread.
#pragma once

#include "workspace/commands.h"

#include <QList>
#include <QMenu>

#include <utility>

class QAction;
class Workspace;

class WindowMenu final : public QMenu
{
    Q_OBJECT
public:
    explicit WindowMenu(Workspace& workspace, QWidget* parent = nullptr);

    QAction* action(Command command) const;
    // Reads every entry's state again, as opening the menu does.
    void showState();

private:
    Workspace& m_workspace;
    QList<std::pair<QAction*, Command>> m_actions;
};
