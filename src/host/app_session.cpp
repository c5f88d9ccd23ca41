#include "host/app_session.h"

#include <QStringList>

#include <optional>
#include <utility>

QCoro::Task<bool> allowWindowClose(Workspace& workspace)
{
    if (!workspace.anyDirty())
        co_return true;
    co_return co_await workspace.bridge().confirmQuit();
}

AppSession::AppSession(HostBridge& bridge, const std::optional<QString>& recoveryFolder,
                       QObject* parent)
    : QObject(parent), m_bridge(bridge), m_workspace(bridge)
{
    m_workspace.newDoc();
    if (recoveryFolder) {
        m_recovery.emplace(m_workspace, *recoveryFolder);
        m_openProjects.emplace(m_workspace, m_recovery->runFolder());
    }
    // Both answers arrive later and in either order; neither holds up the window.
    askVersion();
    m_workspace.guard([this] { return openStartupPath(); });
    m_title.emplace(m_workspace, bridge);
    bridge.onCloseRequested([this] { return allowWindowClose(m_workspace); });
}

QCoro::Task<> AppSession::askVersion()
{
    m_version = co_await m_bridge.appVersion();
    emit versionChanged(m_version);
}

QCoro::Task<> AppSession::openStartupPath()
{
    const std::optional<QString> path = co_await m_bridge.startupPath();
    if (path && !path->isEmpty()) {
        // Built apart from the call: g++ 12 cannot keep a braced list alive across a co_await.
        QStringList paths(*path);
        co_await m_workspace.openPaths(std::move(paths));
    }
    // Asked only now, so that the file the user started the program with is open behind the
    // question rather than opening over what it restores.
    if (m_recovery)
        co_await m_recovery->offerLeftovers();
}
