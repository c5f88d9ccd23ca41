// A failure of a user-started operation, carrying the message text that the user is shown.
// Thrown on the UI thread or on workers; plain value, no owner.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

class AppError final : public std::exception
{
public:
    explicit AppError(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
