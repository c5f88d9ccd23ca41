// The animated GIF and WebP images of one board view playing while they are on screen: per image
// a frame reader kept between frames, the current frame at the size it is shown, the loop's frames
// kept once decoded while they fit in their budget, and one timer for the next frame due. Images
// that are not on screen, a hidden window and paused animation cost no timer and no decode. Owned
// by the board view; used on the UI thread, frames decoded on a pool of its own.
#pragma once

#include "model/blob_store.h"
#include "ui/board/kept_frames.h"
#include "workspace/decode_budget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class FrameReader;

class Animations final : public QObject
{
    Q_OBJECT
public:
    // `onScreen` tells which of the given images (shared handles of the image cache) show on the
    // board now; none while the board cannot be seen.
    using OnScreen = std::function<QSet<quint64>(const QSet<quint64>& playing)>;
    explicit Animations(OnScreen onScreen, QObject* parent = nullptr);
    ~Animations() override;

    // The frame to draw for an image shown at `onScreen` device pixels, looked up while the board
    // paints; none while it is paused, the image is no animation or its first frame to play is not
    // decoded yet (the image cache's first frame is drawn then). An animation seen here starts
    // playing.
    std::optional<QImage> frame(DisplayHandle shared, const QByteArray& bytes, QSizeF onScreen);
    // Whether the image is known to be an animation.
    bool isAnimated(DisplayHandle shared) const { return m_animated.contains(shared.key); }
    bool anyAnimated() const { return !m_animated.isEmpty(); }
    // Whether the image is known to show one frame only, so that a paint need not look further.
    bool isStill(DisplayHandle shared) const { return m_still.contains(shared.key); }

    // Ends a paint: the animations it drew that wait for nothing are given their next frame's time.
    void endPaint();

    bool paused() const { return m_paused; }
    // Paused, every image shows its first frame and nothing is decoded; playing again starts each
    // from its first frame.
    void setPaused(bool paused);
    // Stops every animation until the board paints it again: the window was hidden or the board
    // shows another project.
    void stop();

    // Whether a next frame is awaited (a timer or a decode); false when nothing costs anything.
    bool running() const;
    // Frame decodes started for an image since it was first seen, for tests and benchmarks.
    int decodesStarted(DisplayHandle shared) const { return m_decodes.value(shared.key); }
    // Frames shown after the first, decoded or kept.
    int framesShown(DisplayHandle shared) const { return m_shown.value(shared.key); }
    // The frames kept of the images playing. Those of an image that stops playing (off screen, a
    // hidden window, another project shown, the pause) are dropped: kept, they would hold the
    // budget from the images on screen for as long as the board is not looked at, and coming back
    // costs one loop of decodes, as the first showing did.
    const KeptFrames& kept() const { return m_kept; }

signals:
    // A new frame of the image is ready to be drawn, or it turned out to be an animation; the board
    // repaints where it shows.
    void frameReady(DisplayHandle shared);
    // Paused or played again: every animated image is drawn anew.
    void restarted();

private:
    struct Player
    {
        QByteArray bytes;
        // None once the whole loop is kept.
        std::shared_ptr<FrameReader> reader;
        QImage frame;
        std::shared_ptr<const DecodeBudget::Reservation> reservation;
        // The size the latest paint that drew the image drew it at, and that paint's number.
        QSize size;
        quint64 sizePaint = 0;
        // When the next frame is due (ms of m_clock); -1 while none is awaited.
        qint64 due = -1;
        bool decoding = false;
        // The delay of the frame being shown.
        int delayMs = 0;
        // When the latest decode started, and how long the one before took to arrive.
        qint64 decodeStarted = 0;
        int decodeMs = 0;
        // The place in the loop of the frame after the one shown.
        int next = 0;
    };
    struct Shape
    {
        QSize natural;
        int frames = 0;
    };

    void probe(quint64 key, const QByteArray& bytes);
    void step(quint64 key);
    void decode(quint64 key);
    void tick();
    void arm();

    OnScreen m_onScreen;
    QHash<quint64, Player> m_players;
    QHash<quint64, Shape> m_animated;
    QSet<quint64> m_still;
    QSet<quint64> m_probing;
    QHash<quint64, int> m_decodes;
    QHash<quint64, int> m_shown;
    KeptFrames m_kept;
    // Raised by every stop, so that what workers bring back from before it is dropped.
    quint64 m_generation = 0;
    // The number of the paint in progress.
    quint64 m_paint = 1;
    bool m_paused = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
    // Our own pool, so that going away waits for exactly these decodes.
    QThreadPool m_pool;
};
