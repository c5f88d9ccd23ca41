// The table of display handles: each handle names the bytes of one image so that the board can draw
// it. Owned by the process (one instance); used on the UI thread only. The image cache listens to
// `released` to drop the pixels it decoded for a handle, and to `pixelsOffered` to keep pixels that
// were decoded elsewhere.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// Image file bytes with their MIME type as the source gave it (the type may be empty).
struct Blob
{
    QByteArray bytes;
    QString type;
};

// Opaque handle through which the board draws an image. The zero handle names nothing.
struct DisplayHandle
{
    std::uint64_t key = 0;

    bool isNull() const { return key == 0; }
    friend bool operator==(DisplayHandle, DisplayHandle) = default;
};

class BlobStore final : public QObject
{
    Q_OBJECT
public:
    static BlobStore& instance();

    DisplayHandle create(const Blob& blob);
    // Releasing an unknown or already released handle does nothing.
    void release(DisplayHandle handle);
    std::optional<Blob> find(DisplayHandle handle) const;
    // Pixels of a live handle's image that were decoded anyway (an import decodes every image to
    // check it), with the image's natural size: whoever draws the handle may keep them rather than
    // decode the same pixels again. Pixels of an unknown handle are ignored.
    void offerPixels(DisplayHandle handle, const QImage& pixels, QSize natural);
    qsizetype liveCount() const { return m_blobs.size(); }

signals:
    void released(DisplayHandle handle);
    void pixelsOffered(DisplayHandle handle, const QImage& pixels, QSize natural);

private:
    BlobStore() = default;

    QHash<std::uint64_t, Blob> m_blobs;
    std::uint64_t m_nextKey = 1;
};
