// A stand-in for the desktop's system tray on a private session bus, for the end-to-end
// scenarios: it owns org.kde.StatusNotifierWatcher, states that a tray host is there, and does
// what a user does with a tray icon: a click on it, or an entry of its menu
// (com.canonical.dbusmenu) chosen. One thread.
//
//     olvarent_tray_standin
//
// "ready" is printed once the name is owned and "registered SERVICE" when an icon comes. Each
// line read from the standard input is a command about the icon registered last, answered with a
// line that starts with "done" or "failed":
//
//     activate     the icon is clicked
//     menu LABEL   the entry LABEL of the icon's menu is chosen
//
// The program ends when its standard input closes.
#include "bus_standin.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QStringList>

#include <iostream>
#include <optional>
#include <string>

namespace {

const QString ITEM_INTERFACE = QStringLiteral("org.kde.StatusNotifierItem");
const QString MENU_INTERFACE = QStringLiteral("com.canonical.dbusmenu");
const QString ITEM_PATH = QStringLiteral("/StatusNotifierItem");

class Watcher final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QString last() const { return m_items.isEmpty() ? QString() : m_items.last(); }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        m_items.append(service);
        std::cout << "registered " << service.toStdString() << std::endl;
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

// An item names its bus and, after a slash, its path; a bare name stands at the usual path.
std::pair<QString, QString> splitItem(const QString& item)
{
    const qsizetype slash = item.indexOf(u'/');
    if (slash < 0)
        return {item, ITEM_PATH};
    return {item.left(slash), item.mid(slash)};
}

// The id of the entry labelled `label` in a dbusmenu layout (ia{sv}av), searched depth first.
// Labels carry their mnemonic as an underscore, which is not part of the text.
std::optional<int> findEntry(const QDBusArgument& layout, const QString& label)
{
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    std::optional<int> found;
    if (properties.value(QStringLiteral("label")).toString().remove(u'_') == label)
        found = id;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        if (!found)
            found = findEntry(child.variant().value<QDBusArgument>(), label);
    }
    layout.endArray();
    layout.endStructure();
    return found;
}

QString call(QDBusConnection& bus, QDBusMessage message, QDBusMessage* reply = nullptr)
{
    const QDBusMessage answer = bus.call(message, QDBus::Block, 10000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        return answer.errorMessage();
    if (reply)
        *reply = answer;
    return {};
}

QString chooseEntry(QDBusConnection& bus, const QString& item, const QString& label)
{
    const auto [service, path] = splitItem(item);
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << ITEM_INTERFACE << QStringLiteral("Menu");
    QDBusMessage reply;
    if (QString error = call(bus, get, &reply); !error.isEmpty())
        return error;
    const QString menu =
        reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    if (menu.isEmpty())
        return QStringLiteral("the icon has no menu");

    QDBusMessage layout =
        QDBusMessage::createMethodCall(service, menu, MENU_INTERFACE, QStringLiteral("GetLayout"));
    layout << 0 << -1 << QStringList();
    if (QString error = call(bus, layout, &reply); !error.isEmpty())
        return error;
    if (reply.arguments().size() != 2)
        return QStringLiteral("the menu's layout is not (u(ia{sv}av))");
    const std::optional<int> id = findEntry(reply.arguments()[1].value<QDBusArgument>(), label);
    if (!id)
        return QStringLiteral("the menu has no entry ") + label;

    QDBusMessage event =
        QDBusMessage::createMethodCall(service, menu, MENU_INTERFACE, QStringLiteral("Event"));
    event << *id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
          << uint(QDateTime::currentSecsSinceEpoch());
    return call(bus, event);
}

QString activate(QDBusConnection& bus, const QString& item)
{
    const auto [service, path] = splitItem(item);
    QDBusMessage click =
        QDBusMessage::createMethodCall(service, path, ITEM_INTERFACE, QStringLiteral("Activate"));
    click << 0 << 0;
    return call(bus, click);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    return serveOnSessionBus(app, watcher, QStringLiteral("/StatusNotifierWatcher"),
                             QStringLiteral("org.kde.StatusNotifierWatcher"),
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                 QDBusConnection::ExportAllProperties,
                             "tray", [&](const std::string& line) {
                                 const QString command = QString::fromStdString(line).trimmed();
                                 QString error;
                                 if (watcher.last().isEmpty())
                                     error = QStringLiteral("no icon is registered");
                                 else if (command == u"activate")
                                     error = activate(bus, watcher.last());
                                 else if (command.startsWith(u"menu "))
                                     error = chooseEntry(bus, watcher.last(), command.mid(5));
                                 else
                                     error = QStringLiteral("unknown command");
                                 if (error.isEmpty())
                                     std::cout << "done " << line << std::endl;
                                 else
                                     std::cout << "failed " << line << ": " << error.toStdString()
                                               << std::endl;
                             });
}

#include "tray_standin.moc"
