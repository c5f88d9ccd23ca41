#include "ui/shell/portal_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFutureWatcher>

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString INTERFACE = QStringLiteral("org.freedesktop.portal.Settings");
const QString APPEARANCE = QStringLiteral("org.freedesktop.appearance");
const QString COLOR_SCHEME = QStringLiteral("color-scheme");

// A portal that has not started yet is started by the bus when asked; the program draws with the
// palette's reading meanwhile, so a slow answer costs nothing but a later switch.
constexpr int READ_TIMEOUT_MS = 10000;
// Read answers in two variants, ReadOne and SettingChanged in one; no portal nests deeper.
constexpr int MAX_VARIANT_DEPTH = 3;

} // namespace

DesktopScheme desktopSchemeFromValue(const QVariant& value)
{
    QVariant inner = value;
    for (int depth = 0; depth < MAX_VARIANT_DEPTH && inner.typeId() == qMetaTypeId<QDBusVariant>();
         ++depth)
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    if (inner.typeId() != QMetaType::UInt)
        return DesktopScheme::NoPreference;
    switch (inner.toUInt()) {
    case 1:
        return DesktopScheme::Dark;
    case 2:
        return DesktopScheme::Light;
    default:
        return DesktopScheme::NoPreference;
    }
}

PortalScheme::PortalScheme(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    ask(bus);
}

PortalScheme::PortalScheme(QFuture<QDBusConnection> connecting, QObject* parent) : QObject(parent)
{
    // The watcher goes with this object, so a bus that connects after it is gone asks nothing.
    auto* watcher = new QFutureWatcher<QDBusConnection>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        ask(watcher->result());
    });
    watcher->setFuture(std::move(connecting));
}

void PortalScheme::ask(const QDBusConnection& bus)
{
    m_bus = bus;
    if (!m_bus.isConnected()) {
        m_asking = false;
        return;
    }
    // The binding matches a slot's parameters by registered type: a QDBusVariant not registered
    // by then leaves the change signal unconnected for good.
    qRegisterMetaType<QDBusVariant>();
    // Listening starts before the question, so a change made while it is answered is not missed.
    m_bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Read"));
    read << APPEARANCE << COLOR_SCHEME;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, READ_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_asking = false;
        // An error (no portal on the bus, or one that knows no colour scheme) states nothing.
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError())
            return;
        take(desktopSchemeFromValue(QVariant::fromValue(reply.value())));
    });
}

void PortalScheme::settingChanged(const QString& nameSpace, const QString& key,
                                  const QDBusVariant& value)
{
    if (nameSpace == APPEARANCE && key == COLOR_SCHEME)
        take(desktopSchemeFromValue(QVariant::fromValue(value)));
}

void PortalScheme::take(DesktopScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit changed(scheme);
}
