/*
 * Builds a fixed set of window commands as menu entries and pairs each with its command in
 * m_actions. Triggering an entry runs its command on the workspace; showState() goes the other way
 * and copies the current window modes into the entries just before the menu opens.
 */
#include "ui/shell/window_menu.h"

#include "workspace/window_modes.h"
#include "workspace/workspace.h"

#include <QAction>

WindowMenu::WindowMenu(Workspace& workspace, QWidget* parent)
    : QMenu(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("windowMenu"));
    // A disabled entry says why through its tooltip.
    setToolTipsVisible(true);
    const auto add = [this](Command command) {
        const CommandRow& row = commandRow(command);
        // The text after the tab is shown as the keys; the key handler runs them, not the menu.
        const QString text =
            row.shortcut.isEmpty() ? row.label : row.label + QLatin1Char('\t') + row.shortcut;
        QAction* entry = addAction(text);
        connect(entry, &QAction::triggered, this,
                [this, command] { runCommand(command, m_workspace); });
        m_actions.append({entry, command});
    };
    add(Command::AlwaysOnTop);
    add(Command::FullScreen);
    addSeparator();
    add(Command::MoreTransparent);
    add(Command::LessTransparent);
    addSeparator();
    add(Command::ClickThrough);
    connect(this, &QMenu::aboutToShow, this, &WindowMenu::showState);
    // Gives the entries their state before the first opening, for callers that reach them through
    // action().
    showState();
}

QAction* WindowMenu::action(Command command) const
{
    for (const auto& [entry, each] : m_actions) {
        if (each == command)
            return entry;
    }
    // Null for a command that has no entry in this menu.
    return nullptr;
}

void WindowMenu::showState()
{
    const WindowModes* modes = m_workspace.bridge().windowModes();
    for (const auto& [entry, command] : std::as_const(m_actions)) {
        const WindowCommandState state = windowCommandState(command, modes);
        entry->setCheckable(state.checkable);
        // Setting the check mark emits toggled(), not triggered(), so refreshing the entries does
        // not run their commands.
        entry->setChecked(state.checked);
        entry->setEnabled(state.enabled);
        entry->setToolTip(state.toolTip);
    }
}
