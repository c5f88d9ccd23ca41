#include "host/guarded_application.h"

#include "app_identity.h"
#include "model/app_error.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <exception>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void GuardedApplication::setReport(Report report)
{
    m_report = std::move(report);
}

// Qt cannot carry an exception through its event loop: one that leaves an event handler ends the
// program. Every event, including queued calls, timers and the resumption of coroutines waiting
// on a signal, passes through here.
bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError& error) {
        failed(error.message());
    } catch (const std::exception& error) {
        failed(unexpectedFailureText(QString::fromUtf8(error.what())));
    } catch (...) {
        failed(unexpectedFailureText(QStringLiteral("unknown error")));
    }
    return false;
}

void GuardedApplication::failed(const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", APP_PRODUCT_NAME, message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!m_report || m_reporting)
        return;
    m_reporting = true;
    // Shown from the event loop: the failing handler may have been inside a paint, where no box
    // can open.
    QTimer::singleShot(0, this, [this, message] { report(message); });
}

QCoro::Task<> GuardedApplication::report(QString message)
{
    const QPointer<GuardedApplication> alive(this);
    try {
        if (m_report)
            co_await m_report(std::move(message));
    } catch (...) {
        // A box that cannot be shown leaves the failure in the error output, where it already is.
    }
    if (alive)
        m_reporting = false;
}

QString unexpectedFailureText(const QString& description)
{
    return QStringLiteral("An unexpected error occurred: %1\n\nYour open projects are kept; saving "
                          "them now is a good idea.")
        .arg(description);
}
