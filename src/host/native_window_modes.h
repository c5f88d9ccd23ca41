// The window's modes for this run on the real top-level window: stays-on-top and input
// transparency as window flags, full screen as the window state, opacity as the window's own
// (frame included), and the tray icon that ends click-through. Owned by the bridge; UI thread.
#pragma once

#include "workspace/window_modes.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QSystemTrayIcon>

#include <functional>

class QWidget;

// Why a platform cannot do what a window command does, or empty when it can. `platform` is Qt's
// platform name ("xcb", "wayland", ...); click-through needs a tray, whose icon is its way back.
QString windowCommandUnavailable(Command command, QStringView platform, bool trayAvailable);

class NativeWindowModes final : public WindowModes
{
public:
    // `trayAvailable` is asked each time, since a tray may come and go while the program runs.
    NativeWindowModes(QWidget& window, std::function<bool()> trayAvailable);
    ~NativeWindowModes() override;

    bool isOn(WindowMode mode) const override;
    void setOn(WindowMode mode, bool on) override;
    int opacity() const override;
    void setOpacity(int percent) override;
    QString unavailable(Command command) const override;

    // The icon shown while click-through is on, for tests; null otherwise.
    QSystemTrayIcon* trayIcon() const { return m_tray; }

private:
    void setFlag(Qt::WindowType flag, bool on);
    void showTray();
    // Later, since the tray's own menu may be what ended click-through.
    void dropTray();

    QWidget& m_window;
    std::function<bool()> m_trayAvailable;
    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_trayMenu;
};
