// The "x-path" header of the host's write_file command, both ways: the bridge encodes the target
// path into it and the host's file commands decode it, so the two can never disagree. Its own
// Qt Core library that both link. Stateless free functions; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The path's UTF-8 bytes, each written as "%" and two upper-case hex digits except
// A-Z a-z 0-9 - _ . ! ~ * ' ( ).
QByteArray percentEncodePath(const QString& path);

// Decodes %XX escapes (hex digits in either case; "%+X" stands for the single digit X). A "%" that
// starts no escape is kept and scanning goes on right after it, so "%%41" gives "%A". A "+" stays.
QByteArray percentDecode(QByteArrayView value);

// The path bytes a header value stands for; none when the value holds anything but printable
// ASCII and TAB, which means the caller did not encode the path.
std::optional<QByteArray> decodePathHeader(QByteArrayView value);
