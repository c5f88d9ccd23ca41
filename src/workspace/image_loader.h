// Decoding images that enter a project: learning an image's natural size when it is imported, and
// making PNG bytes for the clipboard. The work runs on a thread pool; results are delivered on the
// calling (UI) thread.
#pragma once

#include "model/asset.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

// Decodes the bytes and gives a new asset with the natural size (300 x 150 stand in for a width or
// height of 0). Throws AppError, leaving no display handle behind, when the bytes are no image.
QCoro::Task<Asset> loadImageAsset(Blob blob);

// PNG bytes of the asset's image at its natural size (the first frame of an animation); the
// asset's width or height stand in where the decoded image has none. Throws AppError when the
// image cannot be decoded.
QCoro::Task<QByteArray> toPng(Asset asset);
