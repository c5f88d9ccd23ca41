// Shared helpers of the host tests: readable printing of replies and Qt strings in failure
// messages, short ways to build the expected replies, and plain writing and reading of whole
// files. Test thread only.
#pragma once

#include "host/command_channel.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << "bytes[" << bytes.size() << "] " << bytes.left(64).toHex(' ').toStdString();
}

inline void PrintTo(const CommandReply& reply, std::ostream* out)
{
    if (const auto* json = std::get_if<nlohmann::json>(&reply.value)) {
        *out << "json " << json->dump();
    } else if (const auto* bytes = std::get_if<QByteArray>(&reply.value)) {
        PrintTo(*bytes, out);
    } else {
        *out << "rejection ";
        PrintTo(std::get<CommandRejection>(reply.value).message, out);
    }
}

inline CommandReply jsonReply(nlohmann::json value)
{
    return {std::move(value)};
}

inline CommandReply bytesReply(QByteArray bytes)
{
    return {std::move(bytes)};
}

inline CommandReply rejected(const QString& message)
{
    return {CommandRejection{message}};
}

inline void put(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

inline QByteArray contents(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return in.readAll();
}
