// The window title: the active project's title, marked while it has unsaved changes. WindowTitle
// keeps the window's title in step with the workspace. Owned by whoever runs the UI; UI thread.
#pragma once

#include "model/doc.h"
#include "workspace/host_bridge.h"
#include "workspace/workspace.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

// "● " when the project is modified, its title, then " - Olvarent"; "Olvarent" without a project.
QString windowTitleFor(const Doc* active);

class WindowTitle final : public QObject
{
    Q_OBJECT
public:
    // Sets the title at once, then whenever the active project, its title or its modified flag
    // changes.
    WindowTitle(Workspace& workspace, HostBridge& bridge, QObject* parent = nullptr);

private:
    void followActive();
    void update();

    Workspace& m_workspace;
    HostBridge& m_bridge;
    QPointer<Doc> m_followed;
    QMetaObject::Connection m_titleChanged;
    QMetaObject::Connection m_dirtyChanged;
};
