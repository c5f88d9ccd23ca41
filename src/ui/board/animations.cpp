/*
 * Plays animated images in a cycle driven by the board's painting. A paint calls frame(), which
 * sends an unknown image to probe() or makes a player for a known animation; endPaint() then gives
 * waiting players a due time and arms the one timer. When it fires, tick() drops players that left
 * the screen and steps those due, taking a kept frame or decoding one on the pool. frameReady asks
 * for the repaint that begins the next round, so without endPaint() nothing further is scheduled.
 * Workers touch no player: their results come back as calls queued to this object's thread.
 */
#include "ui/board/animations.h"

#include "workspace/background_work.h"
#include "workspace/frame_reader.h"
#include "workspace/image_levels.h"
#include "workspace/worker_count.h"

#include <QPointer>
#include <QRunnable>

#include <algorithm>
#include <cmath>
#include <limits>

Animations::Animations(OnScreen onScreen, QObject* parent)
    : QObject(parent), m_onScreen(std::move(onScreen))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Animations::tick);
    m_pool.setMaxThreadCount(workerCount());
}

Animations::~Animations()
{
    ++m_generation;
    // Tasks not yet started are taken out first, so the wait is for running ones, which could
    // otherwise post to an object already destroyed.
    m_pool.clear();
    m_pool.waitForDone();
}

std::optional<QImage> Animations::frame(DisplayHandle shared, const QByteArray& bytes,
                                        QSizeF onScreen)
{
    const quint64 key = shared.key;
    if (m_paused || m_still.contains(key))
        return std::nullopt;
    if (!m_animated.contains(key)) {
        if (!mayAnimate(bytes))
            m_still.insert(key);
        else if (!m_probing.contains(key))
            probe(key, bytes);
        return std::nullopt;
    }
    // A new player has no frame and a due time of -1, the state in which endPaint() schedules its
    // first decode at once.
    Player& player = m_players[key];
    const QSize size(int(std::ceil(onScreen.width())), int(std::ceil(onScreen.height())));
    // Of the sizes one paint draws the image at, the largest.
    player.size = player.sizePaint == m_paint ? player.size.expandedTo(size) : size;
    player.sizePaint = m_paint;
    if (player.bytes.isNull()) {
        player.bytes = bytes;
        player.reader = std::make_shared<FrameReader>(bytes);
    }
    if (player.frame.isNull())
        return std::nullopt;
    return player.frame;
}

void Animations::probe(quint64 key, const QByteArray& bytes)
{
    // Marked until the answer is back, so that repaints in between do not start a second probe.
    m_probing.insert(key);
    const quint64 generation = m_generation;
    QPointer<Animations> self(this);
    m_pool.start([self, key, bytes, generation] {
        yieldToInterface();
        FrameReader reader(bytes);
        const bool animated = reader.isAnimated();
        const Shape shape{reader.natural(), reader.frames()};
        QMetaObject::invokeMethod(self, [self, key, animated, shape, generation] {
            if (!self)
                return;
            self->m_probing.remove(key);
            if (!animated) {
                self->m_still.insert(key);
                return;
            }
            // The answer about the image holds across a stop, so it is recorded even from an older
            // generation; the signal alone is held back.
            self->m_animated.insert(key, shape);
            if (generation == self->m_generation && !self->m_paused)
                emit self->frameReady(DisplayHandle{key});
        });
    });
}

void Animations::endPaint()
{
    ++m_paint;
    if (m_paused)
        return;
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        Player& player = it.value();
        // A player that already has a due time keeps it, so extra repaints do not push its next
        // frame back. A 100 ms frame after a 30 ms decode is due 70 ms from now.
        if (!player.decoding && player.due < 0)
            // The next decode starts as long before the frame is due as the last one took.
            player.due =
                m_clock.elapsed() +
                (player.frame.isNull() ? 0 : std::max(0, player.delayMs - player.decodeMs));
    }
    arm();
}

void Animations::arm()
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Player& player : std::as_const(m_players)) {
        if (!player.decoding && player.due >= 0)
            next = std::min(next, player.due);
    }
    if (next == std::numeric_limits<qint64>::max()) {
        m_timer.stop();
        return;
    }
    // A due time already past gives 0: due at 500 with the clock at 520 is clamped up from -20.
    m_timer.start(int(std::clamp<qint64>(next - m_clock.elapsed(), 0, INT_MAX)));
}

void Animations::tick()
{
    QSet<quint64> playing;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it)
        playing.insert(it.key());
    const QSet<quint64> shown = m_onScreen(playing);
    const qint64 now = m_clock.elapsed();
    for (auto it = m_players.begin(); it != m_players.end();) {
        if (!shown.contains(it.key())) {
            // Off screen: its reader and frame go; a paint that shows it again starts it anew.
            m_kept.drop(it.key());
            // A player being decoded for stays until the result is in. Results are matched by key
            // within a generation, so this one could otherwise land in a new player of the same
            // image.
            if (!it->decoding) {
                it = m_players.erase(it);
                continue;
            }
            it->due = -1;
        } else if (!it->decoding && it->due >= 0 && it->due <= now) {
            // This may emit frameReady inside the loop, so a directly connected slot must not add
            // or remove players.
            step(it.key());
        }
        ++it;
    }
    arm();
}

void Animations::step(quint64 key)
{
    Player& player = m_players[key];
    const Shape shape = m_animated.value(key);
    const QSize level = levelSize(shape.natural, wantedLevel(shape.natural, QSizeF(player.size)));
    ++m_shown[key];
    if (m_kept.complete(key, level)) {
        player.frame = m_kept.image(key, player.next);
        player.reservation.reset();
        player.delayMs = m_kept.delayMs(key, player.next);
        player.next = (player.next + 1) % shape.frames;
        // A kept frame costs no decode, so endPaint() waits its full delay.
        player.decodeMs = 0;
        player.due = -1;
        emit frameReady(DisplayHandle{key});
        return;
    }
    if (m_kept.level(key) != level)
        // Shown at another level: the next first frame decoded starts keeping that one.
        m_kept.drop(key);
    // The reader was let go when the loop was kept whole; decoding at another level needs a new
    // one.
    if (!player.reader)
        player.reader = std::make_shared<FrameReader>(player.bytes);
    decode(key);
}

void Animations::decode(quint64 key)
{
    Player& player = m_players[key];
    // Keeps endPaint() and tick() from starting a second decode, so one worker at a time advances
    // the reader.
    player.decoding = true;
    player.due = -1;
    player.decodeStarted = m_clock.elapsed();
    ++m_decodes[key];
    const quint64 generation = m_generation;
    // The task's own share keeps the reader alive if stop() removes the player meanwhile.
    const std::shared_ptr<FrameReader> reader = player.reader;
    const QSize size = player.size;
    QPointer<Animations> self(this);
    m_pool.start([self, key, reader, size, generation] {
        yieldToInterface();
        Frame frame = reader->next(size);
        QMetaObject::invokeMethod(self, [self, key, generation, frame = std::move(frame)] {
            if (!self || generation != self->m_generation)
                return;
            const auto found = self->m_players.find(key);
            if (found == self->m_players.end())
                return;
            Player& shown = *found;
            if (frame.image.isNull() && shown.frame.isNull()) {
                // Not one frame decodes (the budget cannot hold it, or the file is damaged): the
                // image shows its first frame, as a still one does.
                self->m_players.erase(found);
                self->m_kept.drop(key);
                self->m_animated.remove(key);
                self->m_still.insert(key);
                self->arm();
                return;
            }
            shown.decoding = false;
            // Includes the wait for a free worker, capped at the delay of the frame on show: 250
            // ms against a 100 ms delay counts as 100.
            shown.decodeMs =
                int(std::min<qint64>(self->m_clock.elapsed() - shown.decodeStarted, shown.delayMs));
            // A later frame that fails leaves the picture and the place in the loop as they were.
            if (!frame.image.isNull()) {
                // At least 1, as it divides below: in a loop of 12, index 11 is followed by (11 +
                // 1) % 12 = 0.
                const int frames = std::max(1, self->m_animated.value(key).frames);
                shown.frame = frame.image;
                shown.next = (frame.index + 1) % frames;
                self->m_kept.offer(key, frame.index, frames, frame.image, frame.delayMs);
                // A kept frame is counted in the kept frames' budget instead of the decode budget.
                const bool kept = self->m_kept.level(key) == frame.image.size();
                shown.reservation = kept ? nullptr : frame.reservation;
                if (self->m_kept.complete(key, frame.image.size()))
                    // The loop is kept whole: the decoder and its canvas are not needed any more.
                    shown.reader.reset();
            }
            shown.delayMs = frame.delayMs;
            shown.due = -1;
            emit self->frameReady(DisplayHandle{key});
        });
    });
}

void Animations::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    // Set before restarted() goes out, so that a paint it causes sees the new state in frame().
    m_paused = paused;
    stop();
    emit restarted();
}

void Animations::stop()
{
    // What is known of the images, animated or still, survives a stop, so playing again needs no
    // new probe for them.
    ++m_generation;
    m_players.clear();
    m_probing.clear();
    m_kept.clear();
    m_timer.stop();
}

bool Animations::running() const
{
    if (m_timer.isActive())
        return true;
    // Covers the time when the timer is stopped because players wait for workers. A player whose
    // frame has arrived but is not yet painted counts as neither.
    return std::any_of(m_players.cbegin(), m_players.cend(),
                       [](const Player& player) { return player.decoding; });
}
