// A stand-in for the desktop's settings portal on a private session bus, for the end-to-end
// scenarios: it owns org.freedesktop.portal.Desktop, answers Read and ReadOne for the appearance
// colour scheme and announces a new value with SettingChanged. One thread.
//
//     olvarent_portal_standin VALUE
//
// VALUE is the colour scheme to state (0 no preference, 1 dark, 2 light). "ready" is printed once
// the name is owned; each line read from the standard input is a new value to state and announce,
// answered with "announced VALUE". The program ends when its standard input closes.
#include "bus_standin.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>

#include <iostream>
#include <string>

namespace {

const QString APPEARANCE = QStringLiteral("org.freedesktop.appearance");
const QString COLOR_SCHEME = QStringLiteral("color-scheme");

class SettingsPortal final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit SettingsPortal(uint value) : m_value(value) {}

    void announce(uint value)
    {
        m_value = value;
        emit SettingChanged(APPEARANCE, COLOR_SCHEME, QDBusVariant(QVariant::fromValue(value)));
    }

public slots:
    // The portals' first form answers in two variants.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (!known(nameSpace, key))
            return {};
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_value))));
    }
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (!known(nameSpace, key))
            return {};
        return QDBusVariant(QVariant::fromValue(m_value));
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool known(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == APPEARANCE && key == COLOR_SCHEME)
            return true;
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return false;
    }

    uint m_value;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: olvarent_portal_standin VALUE\n";
        return 2;
    }
    // The change signal's value type is exported only once it is registered by name.
    qRegisterMetaType<QDBusVariant>();
    SettingsPortal portal(QString::fromLocal8Bit(argv[1]).toUInt());
    return serveOnSessionBus(app, portal, QStringLiteral("/org/freedesktop/portal/desktop"),
                             QStringLiteral("org.freedesktop.portal.Desktop"),
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals,
                             "portal", [&](const std::string& line) {
                                 const uint value = QString::fromStdString(line).trimmed().toUInt();
                                 portal.announce(value);
                                 std::cout << "announced " << value << std::endl;
                             });
}

#include "portal_standin.moc"
