/*
 * Keeps image bytes in a hash under increasing keys, and signals only for handles still in it.
 */
#include "model/blob_store.h"

BlobStore& BlobStore::instance()
{
    static BlobStore store;
    return store;
}

DisplayHandle BlobStore::create(const Blob& blob)
{
    // Keys start at 1 and are not reused, so a released handle cannot come to name another image.
    const DisplayHandle handle{m_nextKey++};
    m_blobs.insert(handle.key, blob);
    return handle;
}

void BlobStore::release(DisplayHandle handle)
{
    if (m_blobs.remove(handle.key))
        emit released(handle);
}

std::optional<Blob> BlobStore::find(DisplayHandle handle) const
{
    const auto it = m_blobs.constFind(handle.key);
    if (it == m_blobs.constEnd())
        return std::nullopt;
    return *it;
}

void BlobStore::offerPixels(DisplayHandle handle, const QImage& pixels, QSize natural)
{
    if (m_blobs.contains(handle.key))
        emit pixelsOffered(handle, pixels, natural);
}
