// What the end-to-end suite's stand-ins for desktop services share: serving one object under a
// name on the session bus, saying "ready" once it does, and taking the test's commands one line of
// standard input at a time until the input ends. Header-only, for the stand-in programs' main
// thread.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

// Serves `object` at `path` as `service` (`what` names it in the message when the bus refuses),
// then runs the application, calling `command` with each line of standard input; returns the
// application's status, or 1 when the bus refuses.
inline int serveOnSessionBus(QCoreApplication& app, QObject& object, const QString& path,
                             const QString& service, QDBusConnection::RegisterOptions options,
                             const char* what,
                             const std::function<void(const std::string&)>& command)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(path, &object, options) || !bus.registerService(service)) {
        std::cerr << "cannot serve the " << what << ": " << bus.lastError().message().toStdString()
                  << '\n';
        return 1;
    }
    std::cout << "ready" << std::endl;

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        command(line);
    });
    return app.exec();
}
