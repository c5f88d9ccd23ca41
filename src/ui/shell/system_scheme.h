// The operating system's light or dark preference, watched while the program runs. Owned by the
// theme; UI thread.
//
// Qt 6.4 has no colour-scheme API, so the preference is read per platform:
// - Windows: the per-user registry value AppsUseLightTheme under
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize (missing means light),
//   read again when the system announces a change of its colour settings (WM_SETTINGCHANGE
//   "ImmersiveColorSet") or Qt reports a theme or application palette change.
// - Linux and the other free desktops: the freedesktop settings portal's colour scheme
//   (PortalScheme), asked on the session bus without waiting (the bus is connected on a worker)
//   and followed while it changes. A portal that states dark or light decides; one that states no
//   preference gives dark, as light is taken only when the desktop prefers it. While no portal has
//   stated anything (none runs, or it has not answered yet) the application palette decides, as
//   below.
// - Elsewhere: the lightness of the application palette's window colour, which the platform theme
//   sets from the desktop's theme, read again whenever the application palette changes. The
//   program must therefore never set the application palette's window colour itself.
#pragma once

#include "drawing/palette.h"

#include <QObject>

#include <memory>

#ifdef OLVARENT_DESKTOP_PORTAL
class PortalScheme;
class QDBusConnection;
#endif

class SystemScheme final : public QObject
{
    Q_OBJECT
public:
    explicit SystemScheme(QObject* parent = nullptr);
#ifdef OLVARENT_DESKTOP_PORTAL
    // Asks the portal on `bus` instead of the session bus.
    explicit SystemScheme(const QDBusConnection& bus, QObject* parent = nullptr);
#endif
    ~SystemScheme() override;

    // The scheme the system prefers now.
    Scheme scheme() const
    {
        return m_scheme;
    }

signals:
    // The preference has changed to `scheme`.
    void changed(Scheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
#ifdef OLVARENT_DESKTOP_PORTAL
    SystemScheme(std::unique_ptr<PortalScheme> portal, QObject* parent);
#endif
    void reread();
    Scheme read() const;

    Scheme m_scheme;
#ifdef OLVARENT_DESKTOP_PORTAL
    std::unique_ptr<PortalScheme> m_portal;
#endif
#ifdef Q_OS_WIN
    class SettingsWatcher;
    std::unique_ptr<SettingsWatcher> m_watcher;
#endif
};
