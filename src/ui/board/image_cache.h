// Decoded pixels of the images on the board, at power-of-two reduced levels, in a least-recently-
// used cache with a memory budget, beside a small tier with a budget of its own that keeps each
// image's small level (image_levels.h) for good, so that zooming out never waits. Decoding and
// downscaling run on a thread pool; the cache itself is used on the UI thread and announces each
// level that becomes ready. Owned by the program (one instance shared by every board view); it
// keeps the small levels an import offers and drops a handle's pixels when the handle is released.
#pragma once

#include "drawing/image_lookup.h"
#include "model/blob_store.h"
#include "workspace/worker_count.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSizeF>

#include <memory>

class ImageCache final : public QObject
{
    Q_OBJECT
public:
    // The budget defaults to 1 GiB; OLVARENT_IMAGE_CACHE_MB overrides it.
    static qint64 defaultBudget();
    // The small tier's budget defaults to 256 MB, the small levels of about 1,400 photos;
    // OLVARENT_SMALL_IMAGE_CACHE_MB overrides it.
    static qint64 defaultSmallBudget();

    // `workers` decode at once (clamped to 1..MAX_WORKERS); the program leaves it to
    // OLVARENT_WORKERS or the core count, a test that depends on how many run at once sets it.
    explicit ImageCache(qint64 budgetBytes = defaultBudget(),
                        qint64 smallBudgetBytes = defaultSmallBudget(), int workers = workerCount(),
                        QObject* parent = nullptr);
    ~ImageCache() override;

    using Lookup = ImageLookup;

    // The image for a handle shown at `onScreen` device pixels. Schedules the decode of the level
    // wanted for that size when it is not ready yet; never blocks on a decode.
    Lookup image(DisplayHandle handle, QSizeF onScreen);

    // Handles whose blobs hold the very same bytes (records of one stored image) share one entry:
    // one decode, one set of levels. The handle that names the entry a handle shares: the first
    // of them the cache saw, the handle itself when no other shares it or it was never looked up.
    DisplayHandle sharedHandle(DisplayHandle handle) const;

    // Decodes the small level of each handle that lacks it, in this order, while the small tier
    // has room: on the workers, behind everything a paint asks for (a paint that wants one of these
    // handles takes its decode over).
    void fillSmall(const QList<DisplayHandle>& handles);

    // A paint of the board: the levels looked up between these two calls are what is on screen
    // until the next paint that looks anything up, and are evicted last. A lookup outside a paint
    // leaves what is on screen as it is. Beginning a paint ends one that was left open.
    void beginPaint();
    void endPaint();

    qint64 budget() const;
    // Bytes of decoded pixels held now under the budget, the small tier left out.
    qint64 decodedBytes() const;
    qint64 smallBudget() const;
    // Bytes of the small levels held in the small tier.
    qint64 smallBytes() const;
    // Decodes and downscales handed to the workers whose results have not come back yet, counting
    // those whose results will be dropped; 0 once the cache is idle.
    int pendingJobs() const;

signals:
    // A level of the image of every handle whose sharedHandle is this one became ready, or its
    // bytes turned out not to decode; views showing it should repaint. Told once however many
    // records share the bytes.
    void imageReady(DisplayHandle shared);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
