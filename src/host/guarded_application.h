// The program's application object: it catches whatever an event handler, a paint or a queued
// callback throws, so that one failure cannot end the program and every open project with it, and
// reports the failure in an error box instead. Made first by the start-up code; UI thread.
#pragma once

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class GuardedApplication final : public QApplication
{
    Q_OBJECT
public:
    // Shows the message to the user; finishes when the user has dismissed it.
    using Report = std::function<QCoro::Task<>(QString message)>;

    GuardedApplication(int& argc, char** argv);

    // Until a report is set (and after it is cleared) failures are only written to the error
    // output.
    void setReport(Report report);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void failed(const QString& message);
    QCoro::Task<> report(QString message);

    Report m_report;
    // A failure that repeats (a paint that throws every frame) must not stack one box on another.
    bool m_reporting = false;
};

// The text shown for an unexpected failure with the given description.
QString unexpectedFailureText(const QString& description);
