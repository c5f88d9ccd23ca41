// Bytes of project files made by the project tests themselves. Plain functions; test thread.
#pragma once

#include <QByteArray>

// A 32-bit number as the file's header stores it, little-endian.
inline QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xff);
    return out;
}
