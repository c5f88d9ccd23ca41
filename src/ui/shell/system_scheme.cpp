#include "ui/shell/system_scheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#ifdef OLVARENT_DESKTOP_PORTAL
#include "ui/shell/portal_scheme.h"

#include <QDBusConnection>
#include <QtConcurrent>
#endif

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QSettings>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN

Scheme readScheme()
{
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // A missing value defaults to 1 and gives Light. Text that is not a number gives Dark, because
    // toInt then returns 0.
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0 ? Scheme::Dark
                                                                                  : Scheme::Light;
}

#else

Scheme readScheme()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so 128 splits it in half: a window colour of lightness 240
    // gives Light, one of 30 gives Dark.
    return window.lightness() >= 128 ? Scheme::Light : Scheme::Dark;
}

#endif

} // namespace

#ifdef Q_OS_WIN
// Qt 6.4 announces a switch between light and dark apps as a theme change only when its own dark
// style handling is on, so the system's broadcast is watched directly as well.
class SystemScheme::SettingsWatcher final : public QAbstractNativeEventFilter
{
public:
    explicit SettingsWatcher(SystemScheme& owner) : m_owner(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // This message can come without a string, so lParam is tested before it is read as one.
        if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
            QString::fromWCharArray(reinterpret_cast<const wchar_t*>(msg->lParam)) ==
                QLatin1String("ImmersiveColorSet"))
            m_owner.reread();
        // False lets Qt handle the message too, even after a reread.
        return false;
    }

private:
    SystemScheme& m_owner;
};
#endif

#ifdef OLVARENT_DESKTOP_PORTAL

// The session bus is connected on a worker: the first frame does not wait for the bus's answer, or
// for the bus that libdbus starts where none runs.
SystemScheme::SystemScheme(QObject* parent)
    : SystemScheme(std::make_unique<PortalScheme>(QtConcurrent::run(&QDBusConnection::sessionBus)),
                   parent)
{}

SystemScheme::SystemScheme(const QDBusConnection& bus, QObject* parent)
    : SystemScheme(std::make_unique<PortalScheme>(bus), parent)
{}

SystemScheme::SystemScheme(std::unique_ptr<PortalScheme> portal, QObject* parent)
    : QObject(parent), m_scheme(readScheme()), m_portal(std::move(portal))
{
    qApp->installEventFilter(this);
    connect(m_portal.get(), &PortalScheme::changed, this, &SystemScheme::reread);
}

#else

SystemScheme::SystemScheme(QObject* parent) : QObject(parent), m_scheme(readScheme())
{
    qApp->installEventFilter(this);
#ifdef Q_OS_WIN
    m_watcher = std::make_unique<SettingsWatcher>(*this);
    qApp->installNativeEventFilter(m_watcher.get());
#endif
}

#endif

SystemScheme::~SystemScheme()
{
#ifdef Q_OS_WIN
    // The application object must still exist here, so it has to outlive this one.
    qApp->removeNativeEventFilter(m_watcher.get());
#endif
}

bool SystemScheme::eventFilter(QObject* watched, QEvent* event)
{
    // Each change reaches the application object once (palette) or each window (theme); widgets
    // get copies of both, which add nothing.
    if ((event->type() == QEvent::ApplicationPaletteChange && watched == qApp) ||
        (event->type() == QEvent::ThemeChange && watched->isWindowType()))
        reread();
    return false;
}

Scheme SystemScheme::read() const
{
#ifdef OLVARENT_DESKTOP_PORTAL
    switch (m_portal->scheme()) {
    case DesktopScheme::Light:
        return Scheme::Light;
    case DesktopScheme::Dark:
    case DesktopScheme::NoPreference:
        return Scheme::Dark;
    case DesktopScheme::Unknown:
        break;
    }
#endif
    return readScheme();
}

void SystemScheme::reread()
{
    const Scheme now = read();
    if (now == m_scheme)
        return;
    // Stored before the signal, so a slot that calls scheme() gets the new value and a nested
    // reread finds nothing changed.
    m_scheme = now;
    emit changed(now);
}
