#include <QtGlobal>

#ifdef OLVARENT_DESKTOP_PORTAL

#include "drawing/palette.h"
#include "ui/shell/portal_scheme.h"
#include "ui/shell/system_scheme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <optional>

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString APPEARANCE = QStringLiteral("org.freedesktop.appearance");
const QString COLOR_SCHEME = QStringLiteral("color-scheme");

// A settings portal that knows one colour scheme, answering Read as the portals do (the value in
// two variants) and announcing changes with SettingChanged. It serves on the connection "portal".
class FakePortal final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::optional<uint> m_value;

    // Sent as a bare message: the program must understand the signal without any help from the
    // test's side of the process.
    void announce(const QString& nameSpace, const QString& key, uint value)
    {
        if (nameSpace == APPEARANCE && key == COLOR_SCHEME)
            m_value = value;
        QDBusMessage signal =
            QDBusMessage::createSignal(PATH, QStringLiteral("org.freedesktop.portal.Settings"),
                                       QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        QDBusConnection(QStringLiteral("portal")).send(signal);
    }

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace != APPEARANCE || key != COLOR_SCHEME || !m_value) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(*m_value))));
    }
};

// A session bus that starts no services of its own: a portal installed on the machine is never
// started in place of the one a test plays.
const QByteArray BUS_CONFIG = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// A private session bus (dbus-daemon) with one connection for the portal and one for the program.
class PortalSchemeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BUS_CONFIG);
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted()) << "dbus-daemon does not start";
        const QDeadlineTimer deadline(10000);
        while (!m_daemon.canReadLine() && !deadline.hasExpired())
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty()) << "dbus-daemon gives no address";
        m_systemPalette = QGuiApplication::palette();
    }
    void TearDown() override
    {
        QGuiApplication::setPalette(m_systemPalette);
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QDBusConnection connect(const QString& name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    // Puts `portal` on the bus under the portal's name.
    void serve(FakePortal& portal)
    {
        QDBusConnection bus = connect(QStringLiteral("portal"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerObject(PATH, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(SERVICE));
    }
    QDBusConnection program() { return connect(QStringLiteral("program")); }

    static void setPalettePreference(Scheme scheme)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window,
                         scheme == Scheme::Light ? QColor(0xefefef) : QColor(0x202020));
        QGuiApplication::setPalette(palette);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    QPalette m_systemPalette;
};

// Runs the event loop until `condition` holds, for at most 10 s.
template <typename Condition> bool settles(Condition condition)
{
    return QTest::qWaitFor(condition, 10000);
}

} // namespace

TEST(DesktopSchemeFromValue, ReadsTheValueThroughAnyWrapping)
{
    const auto wrapped = [](QVariant value) {
        return QVariant::fromValue(QDBusVariant(std::move(value)));
    };
    const struct
    {
        QVariant value;
        DesktopScheme expected;
    } cases[] = {
        {QVariant::fromValue(0u), DesktopScheme::NoPreference},
        {QVariant::fromValue(1u), DesktopScheme::Dark},
        {wrapped(QVariant::fromValue(2u)), DesktopScheme::Light},
        {wrapped(wrapped(QVariant::fromValue(1u))), DesktopScheme::Dark},
        {QVariant::fromValue(3u), DesktopScheme::NoPreference},
        {QVariant::fromValue(1), DesktopScheme::NoPreference},
        {QVariant(QStringLiteral("prefer-dark")), DesktopScheme::NoPreference},
        {wrapped(wrapped(wrapped(wrapped(QVariant::fromValue(1u))))), DesktopScheme::NoPreference},
        {QVariant(), DesktopScheme::NoPreference},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopSchemeFromValue(c.value), c.expected) << c.value.typeName();
}

TEST_F(PortalSchemeTest, ReadsThePortalAndFollowsItsColourSchemeOnly)
{
    FakePortal portal;
    portal.m_value = 1;
    serve(portal);
    PortalScheme scheme(program());
    ASSERT_TRUE(settles([&] { return !scheme.asking(); }));
    EXPECT_EQ(scheme.scheme(), DesktopScheme::Dark);

    // Other settings pass by: the signals arrive in order, so the colour scheme's own change,
    // announced last, is the only one taken.
    QSignalSpy changes(&scheme, &PortalScheme::changed);
    portal.announce(APPEARANCE, QStringLiteral("accent-color"), 0);
    portal.announce(QStringLiteral("org.gnome.desktop.interface"), COLOR_SCHEME, 0);
    portal.announce(APPEARANCE, COLOR_SCHEME, 2);
    ASSERT_TRUE(settles([&] { return scheme.scheme() == DesktopScheme::Light; }));
    EXPECT_EQ(changes.count(), 1);
    portal.announce(APPEARANCE, COLOR_SCHEME, 0);
    ASSERT_TRUE(settles([&] { return scheme.scheme() == DesktopScheme::NoPreference; }));
}

TEST_F(PortalSchemeTest, StatesNothingWithoutAPortalOrItsSetting)
{
    {
        PortalScheme scheme(program());
        ASSERT_TRUE(settles([&] { return !scheme.asking(); }));
        EXPECT_EQ(scheme.scheme(), DesktopScheme::Unknown);
    }
    FakePortal portal;
    serve(portal);
    PortalScheme scheme(program());
    ASSERT_TRUE(settles([&] { return !scheme.asking(); }));
    EXPECT_EQ(scheme.scheme(), DesktopScheme::Unknown);
}

TEST_F(PortalSchemeTest, AsksOnceTheBusIsConnectedElsewhere)
{
    FakePortal portal;
    portal.m_value = 2;
    serve(portal);
    QPromise<QDBusConnection> connecting;
    connecting.start();
    PortalScheme scheme(connecting.future());
    // One that is gone before its bus is there asks nothing and leaves nothing behind.
    QPromise<QDBusConnection> abandoned;
    abandoned.start();
    std::optional<PortalScheme> gone(std::in_place, abandoned.future());
    gone.reset();
    abandoned.addResult(program());
    abandoned.finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scheme.asking());
    EXPECT_EQ(scheme.scheme(), DesktopScheme::Unknown);

    connecting.addResult(program());
    connecting.finish();
    ASSERT_TRUE(settles([&] { return !scheme.asking(); }));
    EXPECT_EQ(scheme.scheme(), DesktopScheme::Light);
}

TEST_F(PortalSchemeTest, SystemSchemeTakesThePortalOverThePalette)
{
    setPalettePreference(Scheme::Light);
    FakePortal portal;
    portal.m_value = 1;
    serve(portal);
    SystemScheme system(program());
    ASSERT_TRUE(settles([&] { return system.scheme() == Scheme::Dark; }));

    // A palette change while the portal states a preference changes nothing.
    setPalettePreference(Scheme::Dark);
    portal.announce(APPEARANCE, COLOR_SCHEME, 2);
    ASSERT_TRUE(settles([&] { return system.scheme() == Scheme::Light; }));
    setPalettePreference(Scheme::Dark);
    EXPECT_EQ(system.scheme(), Scheme::Light);

    // No preference is dark even on a light palette: light is taken only when it is preferred.
    setPalettePreference(Scheme::Light);
    portal.announce(APPEARANCE, COLOR_SCHEME, 0);
    ASSERT_TRUE(settles([&] { return system.scheme() == Scheme::Dark; }));
}

TEST_F(PortalSchemeTest, SystemSchemeReadsThePaletteWhenNoPortalAnswers)
{
    setPalettePreference(Scheme::Light);
    SystemScheme system(program());
    // Replies come in the order the questions went out: once a later question is answered, the
    // system scheme's has been too.
    PortalScheme later(program());
    ASSERT_TRUE(settles([&] { return !later.asking(); }));
    EXPECT_EQ(system.scheme(), Scheme::Light);
    setPalettePreference(Scheme::Dark);
    EXPECT_EQ(system.scheme(), Scheme::Dark);
}

#include "portal_scheme_test.moc"

#endif
