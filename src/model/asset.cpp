/*
 * Each makeAsset call registers the bytes in BlobStore under a new handle, which stays live until
 * released, as Doc::dispose() does.
 */
#include "model/asset.h"

#include "model/ids.h"

Asset::Asset(QString id, Blob blob, DisplayHandle url, double width, double height)
    : m_id(std::move(id)), m_blob(std::move(blob)), m_url(url), m_width(width), m_height(height)
{}

Asset makeAsset(const Blob& blob, double width, double height, const std::optional<QString>& id)
{
    return Asset(id ? *id : newId(), blob, BlobStore::instance().create(blob), width, height);
}
