// What the system counts of this process's input: the bytes its read calls have returned so far
// (from the page cache or the disk), as tests of what a command or a copy reads ask it. Free
// function; any thread.
#pragma once

#include <QByteArray>
#include <QFile>

#include <optional>

// Nothing where the system does not tell (no /proc/self/io).
inline std::optional<qint64> bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return std::nullopt;
}
