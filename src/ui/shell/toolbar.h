// The toolbar group at the right of the tab bar: open, save, zoom, fit, theme and About buttons.
// Owned by the tab bar; UI thread. Acts on the workspace and its active project.
#pragma once

#include "ui/shell/tool_button.h"

#include <QMetaObject>
#include <QWidget>

class Workspace;

class Toolbar final : public QWidget
{
    Q_OBJECT
public:
    explicit Toolbar(Workspace& workspace, QWidget* parent = nullptr);

    // The theme button's icon and tooltip, which follow the theme mode.
    void setThemeButton(IconMaker iconMaker, const QString& toolTip);

    ToolButton* saveButton() const { return m_save; }
    ToolButton* zoomButton() const { return m_zoom; }
    ToolButton* themeButton() const { return m_theme; }

signals:
    void themeClicked();
    void aboutClicked();

private:
    ToolButton* addButton(const QString& toolTip, const QString& iconBody);
    void addSeparator();
    void followActive();
    void showZoom();

    Workspace& m_workspace;
    ToolButton* m_save = nullptr;
    ToolButton* m_zoom = nullptr;
    ToolButton* m_theme = nullptr;
    QMetaObject::Connection m_viewConnection;
};
