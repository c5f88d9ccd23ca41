// Encoding a picture that render or thumbnail drew as the bytes of a PNG file, its rows filtered
// and compressed in bands side by side, so that a large picture costs a fraction of the time one
// zlib stream would. The bands have a fixed height, whatever the number of cores, so the bytes are
// the same on every machine. A free function; the tool's main thread, the bands on the global
// thread pool.
#pragma once

#include <QByteArray>
#include <QImage>

// The picture as PNG: 8-bit RGB when `opaque` (its alpha channel dropped as a conversion to
// RGB32 drops it), otherwise 8-bit RGBA, not premultiplied, as Qt's own writer stores the same
// image, with its dots per metre. Empty when there is not enough memory for it.
QByteArray encodePng(const QImage& picture, bool opaque);
