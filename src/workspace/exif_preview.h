// The preview a camera embeds in a JPEG's EXIF block: where its bytes lie, read from the JPEG's
// segments without decoding anything. A free function over untrusted bytes; any thread (the image
// cache's workers).
#pragma once

#include <QByteArray>

// The embedded preview's own JPEG bytes, copied out; empty when the file has none, when its EXIF
// block asks for the image to be turned or mirrored (the preview is stored unturned), or when any
// offset or length of the block points outside it.
QByteArray exifPreview(const QByteArray& jpeg);
