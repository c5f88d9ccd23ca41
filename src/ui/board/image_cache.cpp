#include "ui/board/image_cache.h"

#include "ui/board/image_levels.h"
#include "ui/board/level_decoding.h"
#include "workspace/background_work.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

enum JobStatus : int { Queued, Running, Cancelled };

} // namespace

struct ImageCache::State
{
    // What a worker gives back. `level` is the level that `image` is; `natural` is filled by the
    // first decode of a handle.
    struct Outcome : DecodedLevel
    {
        // The job was given up before it started.
        bool skipped = false;
    };

    struct Job
    {
        std::uint64_t id = 0;
        // -1 for the first decode, which picks its level once it has read the header.
        int level = -1;
        std::shared_ptr<std::atomic<int>> status;
    };

    struct LevelKey
    {
        std::uint64_t handle = 0;
        int level = 0;
    };

    struct Level
    {
        QImage image;
        std::list<LevelKey>::iterator lru;
    };

    // Sets of levels, one bit per level; no side reaches 2^63 pixels.
    using Levels = std::uint64_t;
    static Levels bit(int level) { return Levels(1) << level; }

    struct Entry
    {
        // Invalid until the first decode has read the header.
        QSize natural;
        // Until then, the largest size of the latest request: the first decode makes it. A request
        // is the lookups of one paint, or one lookup outside a paint.
        QSizeF largestOnScreen;
        // The levels the latest request wants: several items may show one image at different
        // sizes.
        Levels wanted = 0;
        // The latest paint that looked this handle up (0: none), the levels it wanted and the
        // largest size it asked for before the header was read. While that paint is the latest
        // one, those levels are on screen.
        std::uint64_t lastPaint = 0;
        Levels shown = 0;
        QSizeF largestShown;
        // Wanted levels that arrived when the budget was taken by what is on screen; they are not
        // decoded again until what is on screen leaves room for them.
        Levels denied = 0;
        bool failed = false;
        std::map<int, Level> levels;
        std::vector<Job> jobs;
    };

    State(ImageCache* cache, qint64 budgetBytes) : q(cache), budget(budgetBytes)
    {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        // Where the system honours it, painting on the UI thread goes before decoding.
        pool.setThreadPriority(QThread::LowPriority);
    }

    void shutdown()
    {
        for (auto& [key, entry] : entries)
            cancelJobs(entry);
        pool.clear();
        pool.waitForDone();
    }

    Lookup lookup(DisplayHandle handle, QSizeF onScreen)
    {
        auto found = entries.find(handle.key);
        if (found == entries.end()) {
            // Only live handles get an entry: a released handle never announces its release again.
            if (handle.isNull() || !BlobStore::instance().find(handle))
                return {QImage(), true, false};
            found = entries.emplace(handle.key, Entry{}).first;
        }
        Entry& entry = found->second;
        // Outside a paint every lookup is a request of its own.
        const bool firstInRequest = !paintOpen || notePaint(entry);
        if (entry.failed)
            return {QImage(), true, false};
        if (!entry.natural.isValid()) {
            entry.largestOnScreen =
                firstInRequest ? onScreen : entry.largestOnScreen.expandedTo(onScreen);
            if (paintOpen)
                entry.largestShown = entry.largestOnScreen;
            schedule(handle.key, entry);
            return {};
        }

        const int level = wantedLevel(entry.natural, onScreen);
        if (firstInRequest)
            entry.wanted = 0;
        entry.wanted |= bit(level);
        const bool newlyShown = paintOpen && !(entry.shown & bit(level));
        if (paintOpen)
            entry.shown |= bit(level);
        schedule(handle.key, entry);

        auto shown = entry.levels.lower_bound(level);
        const bool ready = shown != entry.levels.end() && shown->first == level;
        // Until the wanted level is ready, the nearest finer level stands in for it (the least
        // shrinking, so the least aliasing when drawn), else the sharpest coarser one.
        if (!ready && shown != entry.levels.begin())
            --shown;
        if (shown == entry.levels.end())
            return {};
        lru.splice(lru.begin(), lru, shown->second.lru);
        if (ready && newlyShown)
            shownBytes += shown->second.image.sizeInBytes();
        return {shown->second.image, false, ready};
    }

    void beginPaint()
    {
        endPaint();
        paintOpen = true;
    }

    // A paint that looks nothing up (a strip of empty board after a pan) leaves what is on screen
    // as it is; its first lookup starts a new screen. Returns whether this is the handle's first
    // lookup in the paint.
    bool notePaint(Entry& entry)
    {
        if (!paintCounted) {
            ++paint;
            paintCounted = true;
            shownBytes = 0;
        }
        if (entry.lastPaint == paint)
            return false;
        entry.lastPaint = paint;
        entry.shown = 0;
        return true;
    }

    // A refused level is tried again once the wanted levels on screen leave room for it, for
    // instance after the items that took the room were panned away; one that is no longer on
    // screen is forgotten and asked for again when it returns.
    void endPaint()
    {
        const bool counted = paintCounted;
        paintOpen = false;
        paintCounted = false;
        if (!counted)
            return;
        for (auto& [key, entry] : entries) {
            if (!entry.denied)
                continue;
            const bool shown = isOnScreen(entry);
            for (int level = 0; level < 64; ++level) {
                if (!(entry.denied & bit(level)))
                    continue;
                const bool stillNoRoom = shownBytes + levelBytes(entry.natural, level) > budget;
                if (!shown || !(entry.shown & bit(level)) || !stillNoRoom)
                    entry.denied &= ~bit(level);
            }
            if (shown)
                schedule(key, entry);
        }
    }

    bool isOnScreen(const Entry& entry) const
    {
        return entry.lastPaint != 0 && entry.lastPaint == paint;
    }

    // What the handle's levels are made for: the latest request, and the screen.
    Levels needed(const Entry& entry) const
    {
        return entry.wanted | (isOnScreen(entry) ? entry.shown : 0);
    }

    bool hasJob(const Entry& entry, int level) const
    {
        return std::any_of(entry.jobs.begin(), entry.jobs.end(),
                           [level](const Job& job) { return job.level == level; });
    }

    // Starts what the wanted levels need, unless they are ready or on their way.
    void schedule(std::uint64_t key, Entry& entry)
    {
        if (entry.failed)
            return;
        if (!entry.natural.isValid()) {
            if (entry.jobs.empty())
                startDecode(key, entry, -1);
            return;
        }
        const Levels wanted = needed(entry);
        // A job still waiting in the queue for a level that is no longer wanted would only delay
        // the others; one that runs already is left to finish.
        std::erase_if(entry.jobs, [wanted](const Job& job) {
            int queued = Queued;
            return !(wanted & bit(job.level)) &&
                   job.status->compare_exchange_strong(queued, Cancelled);
        });
        // Finest first, so that a coarser level can wait for a finer one to shrink it from.
        for (int level = 0; level < 64; ++level) {
            if (!(wanted & bit(level)) || (entry.denied & bit(level)) ||
                entry.levels.count(level) || hasJob(entry, level))
                continue;
            // A finer level being decoded makes this one when it arrives.
            if (std::any_of(entry.jobs.begin(), entry.jobs.end(),
                            [level](const Job& job) { return job.level < level; }))
                continue;
            // Halving pixels already in memory is cheaper than decoding the file again, even
            // where the decoder scales.
            const auto finer = entry.levels.lower_bound(level);
            if (finer != entry.levels.begin())
                startShrink(key, entry, std::prev(finer)->second.image, level);
            else
                startDecode(key, entry, level);
        }
    }

    void startDecode(std::uint64_t key, Entry& entry, int level)
    {
        const std::optional<Blob> blob = BlobStore::instance().find(DisplayHandle{key});
        if (!blob)
            return;
        submit(key, entry, level,
               [bytes = blob->bytes, natural = entry.natural, level,
                onScreen = entry.largestOnScreen] {
                   return Outcome{decodeLevel(bytes, natural, level, onScreen), false};
               });
    }

    void startShrink(std::uint64_t key, Entry& entry, const QImage& source, int level)
    {
        submit(key, entry, level, [source, natural = entry.natural, level] {
            Outcome outcome;
            outcome.image = shrinkTo(source, levelSize(natural, level));
            outcome.natural = natural;
            outcome.level = level;
            outcome.failed = outcome.image.isNull();
            return outcome;
        });
    }

    void submit(std::uint64_t key, Entry& entry, int level, std::function<Outcome()> work)
    {
        auto status = std::make_shared<std::atomic<int>>(Queued);
        const std::uint64_t id = nextJob++;
        entry.jobs.push_back({id, level, status});
        ++outstanding;
        pool.start([cache = q, key, id, status, work = std::move(work)] {
            yieldToInterface();
            Outcome outcome;
            int queued = Queued;
            if (status->compare_exchange_strong(queued, Running))
                outcome = work();
            else
                outcome.skipped = true;
            QMetaObject::invokeMethod(
                cache, [cache, key, id, outcome] { cache->m_state->deliver(key, id, outcome); },
                Qt::QueuedConnection);
        });
    }

    // UI thread: takes a worker's result, or drops it when its handle was released, the job was
    // given up, or the level is of no use any more.
    void deliver(std::uint64_t key, std::uint64_t id, const Outcome& outcome)
    {
        --outstanding;
        if (outcome.skipped)
            return;
        const auto found = entries.find(key);
        if (found == entries.end())
            return;
        Entry& entry = found->second;
        const auto job = std::find_if(entry.jobs.begin(), entry.jobs.end(),
                                      [id](const Job& candidate) { return candidate.id == id; });
        if (job == entry.jobs.end())
            return;
        entry.jobs.erase(job);

        if (outcome.failed) {
            dropAll(entry);
            entry.failed = true;
            emit q->imageReady(DisplayHandle{key});
            return;
        }
        if (!entry.natural.isValid()) {
            entry.natural = outcome.natural;
            entry.wanted = bit(wantedLevel(entry.natural, entry.largestOnScreen));
            entry.shown = entry.lastPaint ? bit(wantedLevel(entry.natural, entry.largestShown)) : 0;
        }
        const Levels wanted = needed(entry);

        const int level = outcome.level;
        // The wanted levels this one is finer than; bits above `level` only.
        const Levels coarserWanted = wanted & ~(bit(level + 1) - 1);
        bool stored = false;
        if (wanted & bit(level)) {
            stored = store(key, entry, level, outcome.image);
            if (!stored)
                entry.denied |= bit(level);
        } else if (coarserWanted) {
            // Zoomed out meanwhile: the finer level is not kept, only shrunk to what is wanted.
            for (int coarser = level + 1; coarser < 64; ++coarser) {
                if ((coarserWanted & bit(coarser)) && !entry.levels.count(coarser) &&
                    !hasJob(entry, coarser))
                    startShrink(key, entry, outcome.image, coarser);
            }
        } else if (entry.levels.empty() || entry.levels.begin()->first > level) {
            // Zoomed in meanwhile: a coarser level is kept only while nothing sharper is ready.
            stored = store(key, entry, level, outcome.image);
        }
        schedule(key, entry);
        if (stored)
            emit q->imageReady(DisplayHandle{key});
    }

    bool isProtected(const LevelKey& key) const
    {
        const Entry& entry = entries.at(key.handle);
        return isOnScreen(entry) && (entry.shown & bit(key.level));
    }

    // Makes room, least recently used first, from everything but the wanted levels of what is on
    // screen. When those alone leave no room, the new level is refused rather than pushing one of
    // them out: the one pushed out would be wanted again at the next paint, and so on forever.
    bool store(std::uint64_t key, Entry& entry, int level, const QImage& image)
    {
        if (entry.levels.count(level))
            return false;
        const qint64 size = image.sizeInBytes();
        auto next = lru.end();
        while (bytes + size > budget && next != lru.begin()) {
            const auto victim = std::prev(next);
            if (isProtected(*victim))
                next = victim;
            else
                drop(*victim);
        }
        if (bytes + size > budget && bytes > 0)
            return false;
        lru.push_front({key, level});
        entry.levels.emplace(level, Level{image, lru.begin()});
        bytes += size;
        return true;
    }

    void drop(LevelKey key)
    {
        Entry& entry = entries.at(key.handle);
        const auto level = entry.levels.find(key.level);
        bytes -= level->second.image.sizeInBytes();
        lru.erase(level->second.lru);
        entry.levels.erase(level);
    }

    static void cancelJobs(Entry& entry)
    {
        for (const Job& job : entry.jobs) {
            int queued = Queued;
            job.status->compare_exchange_strong(queued, Cancelled);
        }
        entry.jobs.clear();
    }

    void dropAll(Entry& entry)
    {
        cancelJobs(entry);
        for (auto& [level, held] : entry.levels) {
            bytes -= held.image.sizeInBytes();
            lru.erase(held.lru);
        }
        entry.levels.clear();
    }

    void release(DisplayHandle handle)
    {
        const auto found = entries.find(handle.key);
        if (found == entries.end())
            return;
        dropAll(found->second);
        entries.erase(found);
    }

    ImageCache* q;
    const qint64 budget;
    qint64 bytes = 0;
    int outstanding = 0;
    std::uint64_t nextJob = 1;
    // Paints counted from 1; the latest one's levels are on screen.
    std::uint64_t paint = 0;
    bool paintOpen = false;
    // Whether the open paint has looked anything up, and so counts.
    bool paintCounted = false;
    // Bytes of the wanted levels handed out in the current paint: what the screen needs.
    qint64 shownBytes = 0;
    std::unordered_map<std::uint64_t, Entry> entries;
    // Most recently looked up first.
    std::list<LevelKey> lru;
    // Our own pool rather than the global one: a board that opens queues hundreds of long decodes,
    // which must not hold up the short jobs other parts of the program run on the global pool, and
    // the cache must wait for exactly its own jobs when it goes away.
    QThreadPool pool;
};

qint64 ImageCache::defaultBudget()
{
    bool ok = false;
    const qint64 megabytes = qEnvironmentVariable("OLVARENT_IMAGE_CACHE_MB").toLongLong(&ok);
    return ok && megabytes > 0 ? megabytes * 1024 * 1024 : qint64(1) << 30;
}

ImageCache::ImageCache(qint64 budgetBytes, QObject* parent)
    : QObject(parent), m_state(std::make_unique<State>(this, budgetBytes))
{
    connect(&BlobStore::instance(), &BlobStore::released, this,
            [this](DisplayHandle handle) { m_state->release(handle); });
}

ImageCache::~ImageCache()
{
    // Workers post their results to this object; once they are done, destroying it discards the
    // results still queued.
    m_state->shutdown();
}

ImageCache::Lookup ImageCache::image(DisplayHandle handle, QSizeF onScreen)
{
    return m_state->lookup(handle, onScreen);
}

void ImageCache::beginPaint()
{
    m_state->beginPaint();
}

void ImageCache::endPaint()
{
    m_state->endPaint();
}

qint64 ImageCache::budget() const
{
    return m_state->budget;
}

qint64 ImageCache::decodedBytes() const
{
    return m_state->bytes;
}

int ImageCache::pendingJobs() const
{
    return m_state->outstanding;
}
