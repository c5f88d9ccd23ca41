// The PNG bytes that the decoders hand to Qt's PNG reader, cut down to what the pixels need. A pure
// function for the decoding workers and the board's image cache (any thread).
#pragma once

#include <QByteArray>

// For bytes that start as a PNG: the file without its text chunks (tEXt, zTXt, iTXt), ending before
// the first chunk whose stated length runs past the end of the bytes. Anything else, and a PNG
// that has neither, comes back as it is, sharing the bytes.
QByteArray boundedPng(const QByteArray& bytes);
