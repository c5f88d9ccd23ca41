// The toolbar group at the right of the tab bar: open, save, zoom, fit, theme and About buttons.
// Owned by the tab bar; UI thread. Acts on the workspace and its active project.
#pragma once

#include "ui/shell/tool_button.h"
#include "workspace/commands.h"

#include <QList>
#include <QMetaObject>
#include <QWidget>

#include <utility>

class Workspace;

class Toolbar final : public QWidget
{
    Q_OBJECT
public:
    explicit Toolbar(Workspace& workspace, QWidget* parent = nullptr);

    // The theme button's icon, tooltip and accessible name, which follow the theme mode. Without a
    // name, the tooltip names the button.
    void setThemeButton(IconMaker iconMaker, const QString& toolTip, const QString& name = {});

    ToolButton* saveButton() const { return m_save; }
    ToolButton* zoomButton() const { return m_zoom; }
    ToolButton* themeButton() const { return m_theme; }

signals:
    void themeClicked();
    void aboutClicked();

private:
    ToolButton* addButton(const QString& toolTip, const QString& iconBody);
    // A button that runs the command; its tooltip is the command's unless one is given.
    ToolButton* addCommand(Command command, const QString& iconBody, const QString& toolTip = {});
    void addSeparator();
    void followActive();
    void showZoom();
    void showEnabled();

    Workspace& m_workspace;
    ToolButton* m_save = nullptr;
    ToolButton* m_zoom = nullptr;
    ToolButton* m_theme = nullptr;
    QList<std::pair<ToolButton*, Command>> m_commands;
    CommandHooks m_hooks;
    QMetaObject::Connection m_viewConnection;
    QMetaObject::Connection m_itemsConnection;
};
