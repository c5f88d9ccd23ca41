#include "host/native_window_modes.h"

#include "app_identity.h"
#include "ui/shell/app_logo.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString windowCommandUnavailable(Command command, QStringView platform, bool trayAvailable)
{
    const bool wayland = platform.startsWith(u"wayland");
    switch (command) {
    case Command::AlwaysOnTop:
        if (wayland)
            return u"Wayland does not let a program keep its window on top"_s;
        break;
    case Command::MoreTransparent:
    case Command::LessTransparent:
        if (wayland)
            return u"Wayland does not let a program make its window see-through"_s;
        break;
    case Command::ClickThrough:
        // Qt's wayland platform leaves the surface's input region as it is whatever the window's
        // flags say: the window would still take every click while its icon said otherwise.
        if (wayland)
            return u"On Wayland this program cannot let clicks pass through its window"_s;
        if (!trayAvailable)
            return u"Needs a system tray: its icon is the way to end click-through"_s;
        break;
    default:
        break;
    }
    return {};
}

NativeWindowModes::NativeWindowModes(QWidget& window, std::function<bool()> trayAvailable)
    : m_window(window), m_trayAvailable(std::move(trayAvailable))
{}

NativeWindowModes::~NativeWindowModes()
{
    delete m_tray;
    delete m_trayMenu;
}

bool NativeWindowModes::isOn(WindowMode mode) const
{
    switch (mode) {
    case WindowMode::OnTop:
        return m_window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    case WindowMode::FullScreen:
        return m_window.isFullScreen();
    case WindowMode::ClickThrough:
        return m_window.windowFlags().testFlag(Qt::WindowTransparentForInput);
    }
    return false;
}

void NativeWindowModes::setOn(WindowMode mode, bool on)
{
    if (isOn(mode) == on)
        return;
    switch (mode) {
    case WindowMode::OnTop:
        setFlag(Qt::WindowStaysOnTopHint, on);
        break;
    case WindowMode::FullScreen:
        // Leaving full screen goes back to whatever state the window had before it.
        m_window.setWindowState(m_window.windowState() ^ Qt::WindowFullScreen);
        break;
    case WindowMode::ClickThrough:
        // The icon comes first: the window never lets input pass without its way back shown.
        if (on && !unavailable(Command::ClickThrough).isEmpty())
            return;
        if (on)
            showTray();
        setFlag(Qt::WindowTransparentForInput, on);
        if (!on)
            dropTray();
        break;
    }
}

int NativeWindowModes::opacity() const
{
    return int(std::lround(m_window.windowOpacity() * 100));
}

void NativeWindowModes::setOpacity(int percent)
{
    m_window.setWindowOpacity(std::clamp(percent, OPACITY_MIN, OPACITY_MAX) / 100.0);
}

QString NativeWindowModes::unavailable(Command command) const
{
    const bool tray = command == Command::ClickThrough && m_trayAvailable && m_trayAvailable();
    return windowCommandUnavailable(command, QGuiApplication::platformName(), tray);
}

void NativeWindowModes::setFlag(Qt::WindowType flag, bool on)
{
    // QWidget::setWindowFlag would hide the window and make it again; the window itself takes
    // both flags while shown, and the widget keeps the same flags without telling the system.
    const Qt::WindowFlags flags =
        on ? m_window.windowFlags() | flag : m_window.windowFlags() & ~flag;
    m_window.overrideWindowFlags(flags);
    if (QWindow* handle = m_window.windowHandle())
        handle->setFlags(flags);
}

void NativeWindowModes::showTray()
{
    m_trayMenu = new QMenu();
    m_trayMenu->addAction(u"End click-through"_s,
                          [this] { setOn(WindowMode::ClickThrough, false); });
    m_tray = new QSystemTrayIcon(appIcon());
    m_tray->setToolTip(QString::fromUtf8(APP_PRODUCT_NAME) + u": click-through is on"_s);
    m_tray->setContextMenu(m_trayMenu);
    QObject::connect(m_tray, &QSystemTrayIcon::activated, m_tray,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger ||
                             reason == QSystemTrayIcon::DoubleClick)
                             setOn(WindowMode::ClickThrough, false);
                     });
    m_tray->show();
}

void NativeWindowModes::dropTray()
{
    if (m_tray) {
        m_tray->hide();
        m_tray->deleteLater();
    }
    if (m_trayMenu)
        m_trayMenu->deleteLater();
}
