// Decoding images that enter a project: learning an image's natural size when it is imported, and
// making PNG bytes for the clipboard, of the image or of the image as an item shows it. The work
// runs on a thread pool; results are delivered on the calling (UI) thread.
#pragma once

#include "model/asset.h"
#include "model/item.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

// Decodes the bytes and gives a new asset with the natural size (300 x 150 stand in for a width or
// height of 0). Throws AppError, leaving no display handle behind, when the bytes are no image.
QCoro::Task<Asset> loadImageAsset(Blob blob);

// PNG bytes of the asset's image at its natural size (the first frame of an animation); the
// asset's width or height stand in where the decoded image has none. Throws AppError when the
// image cannot be decoded.
QCoro::Task<QByteArray> toPng(Asset asset);

// PNG bytes of the asset's image as `item` shows it (imageAsShown): at the image's own resolution
// of the shown part, turned, mirrored, in grey and faded into its alpha. The picture's pixels are
// reserved from the decode budget beside the decode's own. Throws AppError when the image cannot be
// decoded or the picture does not fit.
QCoro::Task<QByteArray> shownPng(Asset asset, Item item);
