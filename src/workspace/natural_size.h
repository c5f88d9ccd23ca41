// An image's natural size as the program counts it: the 300 x 150 stand-in for a side the image
// lacks, and the size its header gives, read without decoding. Free functions of the workspace
// layer; any thread (import, the board's image cache and olvarent-tool's decoders).
#pragma once

#include <QByteArray>
#include <QSize>

// The size an image takes where it has no width or height of its own (an SVG that draws nothing),
// each side on its own.
inline constexpr QSize STAND_IN_SIZE(300, 150);

// `size` with the stand-in's side in place of each side that is not above 0.
QSize withStandIn(QSize size);

// The upright size the header gives, sides it lacks stood in for, without decoding; invalid when
// the header tells no size.
QSize headerNaturalSize(const QByteArray& bytes);
