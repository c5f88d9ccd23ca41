// The PNG bytes that the decoders hand to Qt's PNG reader, cut down to what the pixels need, and
// what the chunks before the pixels tell of how they decode. Pure functions for the decoding
// workers and the board's image cache (any thread).
#pragma once

#include <QByteArray>

// For bytes that start as a PNG: the file without its text chunks (tEXt, zTXt, iTXt), ending before
// the first chunk whose stated length runs past the end of the bytes. Anything else, and a PNG
// that has neither, comes back as it is, sharing the bytes.
QByteArray boundedPng(const QByteArray& bytes);

// Whether the bytes are a PNG with a transparency chunk (tRNS) before its pixels. Qt's PNG reader
// asked for a size of half the image or less gives such a palette or grey image as an indexed one
// whose colours have lost their partial transparency (and grey levels their values), so these
// decode whole and are reduced afterwards.
bool hasTransparencyChunk(const QByteArray& bytes);
