// The desktop's light or dark preference as the freedesktop settings portal states it, asked once
// without waiting and then followed through the portal's change signal. Owned by SystemScheme on
// Linux and the other free desktops; UI thread (the connection to the bus may be made elsewhere).
//
// The portal is the service org.freedesktop.portal.Desktop at /org/freedesktop/portal/desktop,
// interface org.freedesktop.portal.Settings: Read("org.freedesktop.appearance", "color-scheme")
// answers a uint32, 0 for no preference, 1 for dark, 2 for light, and SettingChanged(namespace,
// key, value) announces a new value.
#pragma once

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <QVariant>

class QDBusVariant;

// What the desktop states. Unknown while no portal has stated anything (none runs, it knows no
// colour scheme, or it has not answered yet).
enum class DesktopScheme { Unknown, NoPreference, Dark, Light };

// The portal's colour-scheme value, which Read wraps in one variant more than the value itself
// (older portals even in two). A value other than 0, 1 or 2, or of another type, states no
// preference.
DesktopScheme desktopSchemeFromValue(const QVariant& value);

class PortalScheme final : public QObject
{
    Q_OBJECT
public:
    // Asks the portal on `bus` at once and listens for its changes from then on.
    explicit PortalScheme(const QDBusConnection& bus, QObject* parent = nullptr);
    // The same once `connecting` has given the bus. Connecting waits for the bus's answer, and
    // where no bus runs even starts one, so it is made off the UI thread.
    explicit PortalScheme(QFuture<QDBusConnection> connecting, QObject* parent = nullptr);

    DesktopScheme scheme() const { return m_scheme; }
    // True until the question asked at creation has been answered, or has failed.
    bool asking() const { return m_asking; }

signals:
    void changed(DesktopScheme scheme);

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void ask(const QDBusConnection& bus);
    void take(DesktopScheme scheme);

    QDBusConnection m_bus{QString()};
    DesktopScheme m_scheme = DesktopScheme::Unknown;
    bool m_asking = true;
};
