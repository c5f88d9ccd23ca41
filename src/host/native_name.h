// File names as the system stores them and as the program's text. On Linux a name is a string of
// bytes that is mostly but not always UTF-8, and a name that is not must still reach its file.
// Stateless free functions; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// UTF-8 to text, each maximal ill-formed subpart (as the Unicode Standard defines it) becoming
// one U+FFFD.
QString decodeUtf8Lossy(QByteArrayView bytes);

// The text of a file name's bytes: their UTF-8, with every byte that is not part of a well-formed
// sequence standing as one of 128 characters of the supplementary private use area (U+10FE80 to
// U+10FEFF, the byte's value added to U+10FE00). A well-formed sequence of one of those characters
// is taken byte by byte too, so that fileNameBytes gives back exactly the bytes of any name. The
// text survives every UTF-8 round trip, as a path passes through the UI and the command channel.
QString fileNameText(QByteArrayView bytes);

// The bytes of a file name given as text: its UTF-8, except that each of the 128 characters that
// fileNameText uses for a stray byte gives back that byte.
QByteArray fileNameBytes(QStringView text);
