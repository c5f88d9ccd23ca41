// The running program's UI until the shell takes it over: the one workspace, started with one new
// project, the window title rule, the close guard, the version the host reports, the file named on
// the command line, and the recovery copies of modified projects. Owned by the start-up code; UI
// thread.
#pragma once

#include "recovery/open_projects.h"
#include "recovery/recovery_keeper.h"
#include "ui/shell/window_title.h"
#include "workspace/host_bridge.h"
#include "workspace/workspace.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The close guard: true at once when no project is modified, otherwise the user's answer to the
// quit question.
QCoro::Task<bool> allowWindowClose(Workspace& workspace);

class AppSession final : public QObject
{
    Q_OBJECT
public:
    // Makes "Project 1", asks the host for the version and the start-up file without waiting for
    // either, installs the window title rule and registers the close guard. With a recovery folder,
    // modified projects are kept there, once the start-up file has been handled, copies left by
    // programs that ended without saving are offered, and the project files open in this run are
    // listed there for other runs, whose lists tell when a project opened here is open there too.
    explicit AppSession(HostBridge& bridge, const std::optional<QString>& recoveryFolder = {},
                        QObject* parent = nullptr);

    Workspace& workspace() { return m_workspace; }
    // None without a recovery folder.
    RecoveryKeeper* recovery() { return m_recovery ? &*m_recovery : nullptr; }
    // Empty until the host has answered.
    const QString& version() const { return m_version; }

signals:
    void versionChanged(const QString& version);

private:
    QCoro::Task<> askVersion();
    QCoro::Task<> openStartupPath();

    HostBridge& m_bridge;
    Workspace m_workspace;
    // Made after the workspace and gone before it.
    std::optional<RecoveryKeeper> m_recovery;
    // Made with the recovery copies, whose run folder it writes in.
    std::optional<OpenProjects> m_openProjects;
    // Made once "Project 1" exists, and gone before the workspace is.
    std::optional<WindowTitle> m_title;
    QString m_version;
};
