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

AppSession::AppSession(HostBridge& bridge, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_workspace(bridge)
{
    m_workspace.newDoc();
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
    if (!path || path->isEmpty())
        co_return;
    // Built apart from the call: g++ 12 cannot keep a braced list alive across a co_await.
    QStringList paths(*path);
    co_await m_workspace.openPaths(std::move(paths));
}
