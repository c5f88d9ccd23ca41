#include "ui/board/image_cache.h"

#include "ui/board/cache_jobs.h"
#include "workspace/exif_preview.h"
#include "workspace/image_levels.h"
#include "workspace/level_decoding.h"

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

struct ImageCache::State
{
    using Job = CacheJob;

    struct LevelKey
    {
        std::uint64_t handle = 0;
        int level = 0;
    };

    struct Level
    {
        QImage image;
        // Where it is in the LRU list; the list's end for the small level kept in the small tier,
        // which is never evicted.
        std::list<LevelKey>::iterator lru;
        bool small = false;
    };

    // Sets of levels, one bit per level; no side reaches 2^63 pixels.
    using Levels = std::uint64_t;
    static Levels bit(int level) { return Levels(1) << level; }

    struct Entry
    {
        // Invalid until the first decode has read the header (or pixels were offered).
        QSize natural;
        // Whether anything has looked the handle up; a handle only filled has no wanted level.
        bool lookedUp = false;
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
        // A JPEG's embedded preview made into a level, shown until a level at least as sharp is
        // ready; -1 without one. The job making it is kept apart: it holds up no decode.
        QImage preview;
        int previewLevel = -1;
        std::optional<Job> previewJob;
    };

    State(ImageCache* cache, qint64 budgetBytes, qint64 smallBudgetBytes)
        : q(cache), budget(budgetBytes), smallBudget(smallBudgetBytes),
          workers(cache, [this](std::uint64_t key, std::uint64_t id, const JobOutcome& outcome) {
              deliver(key, id, outcome);
          })
    {}

    void shutdown()
    {
        for (auto& [key, entry] : entries)
            cancelJobs(entry);
        workers.shutdown();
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
        entry.lookedUp = true;
        takeOverFill(entry);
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
        // shrinking, so the least aliasing when drawn), else the sharpest coarser one or the
        // preview, whichever is sharper.
        if (!ready && shown != entry.levels.begin())
            --shown;
        const bool previewIsSharper =
            shown == entry.levels.end() || (!ready && shown->first > entry.previewLevel);
        if (!entry.preview.isNull() && previewIsSharper)
            return {entry.preview, false, false};
        if (shown == entry.levels.end())
            return {};
        if (!shown->second.small)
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

    // A paint wants the handle: a fill job still waiting behind the others is given up, and the
    // paint's own scheduling queues the decode again at the paint's priority.
    static void takeOverFill(Entry& entry)
    {
        std::erase_if(entry.jobs, [](const Job& job) {
            return job.priority == JobPriority::Fill && job.cancel();
        });
    }

    // Starts what the wanted levels need, unless they are ready or on their way.
    void schedule(std::uint64_t key, Entry& entry)
    {
        if (entry.failed)
            return;
        if (!entry.natural.isValid()) {
            if (entry.jobs.empty()) {
                startPreview(key, entry);
                startDecode(key, entry, -1);
            }
            return;
        }
        const Levels wanted = needed(entry);
        // A job still waiting in the queue for a level that is no longer wanted would only delay
        // the others; one that runs already is left to finish.
        std::erase_if(entry.jobs, [wanted](const Job& job) {
            return job.priority != JobPriority::Fill && job.level >= 0 &&
                   !(wanted & bit(job.level)) && job.cancel();
        });
        const int small = smallLevel(entry.natural);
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
            // where the decoder scales. A level coarser than the small one is made from it: the
            // decode costs the same, and the small level is kept.
            const auto finer = entry.levels.lower_bound(level);
            if (finer != entry.levels.begin())
                startShrink(key, entry, std::prev(finer)->second.image, level);
            else if (level > small)
                startDecode(key, entry, small);
            else
                startDecode(key, entry, level);
        }
    }

    // The first decode (level -1) makes the level wanted for the largest size on screen, but none
    // coarser than the small level; a fill's first decode, asked for no size, makes the small one.
    void startDecode(std::uint64_t key, Entry& entry, int level, bool fill = false)
    {
        const std::optional<Blob> blob = BlobStore::instance().find(DisplayHandle{key});
        if (!blob)
            return;
        const auto choose = [level, onScreen = entry.largestOnScreen](QSize natural) {
            return level >= 0 ? level
                              : std::min(wantedLevel(natural, onScreen), smallLevel(natural));
        };
        submit(
            key, entry, level,
            [bytes = blob->bytes, natural = entry.natural, choose] {
                return JobOutcome{decodeLevel(bytes, natural, choose), false};
            },
            fill);
    }

    // A camera's JPEG shows its embedded preview long before its first decode is done.
    void startPreview(std::uint64_t key, Entry& entry)
    {
        const std::optional<Blob> blob = BlobStore::instance().find(DisplayHandle{key});
        if (!blob || entry.previewJob || !hasExifPreview(blob->bytes))
            return;
        entry.previewJob = workers.start(key, -1, JobPriority::Preview, [bytes = blob->bytes] {
            return JobOutcome{decodePreviewLevel(bytes), false};
        });
    }

    void startShrink(std::uint64_t key, Entry& entry, const QImage& source, int level,
                     bool fill = false)
    {
        submit(
            key, entry, level,
            [source, natural = entry.natural, level] {
                JobOutcome outcome;
                outcome.image = shrinkTo(source, levelSize(natural, level));
                outcome.natural = natural;
                outcome.level = level;
                outcome.failed = outcome.image.isNull();
                return outcome;
            },
            fill);
    }

    void submit(std::uint64_t key, Entry& entry, int level, std::function<JobOutcome()> work,
                bool fill)
    {
        entry.jobs.push_back(workers.start(
            key, level, fill ? JobPriority::Fill : JobPriority::Paint, std::move(work)));
    }

    // UI thread: takes a worker's result, or drops it when its handle was released, the job was
    // given up, or the level is of no use any more.
    void deliver(std::uint64_t key, std::uint64_t id, const JobOutcome& outcome)
    {
        if (outcome.skipped)
            return;
        const auto found = entries.find(key);
        if (found == entries.end())
            return;
        Entry& entry = found->second;
        if (entry.previewJob && entry.previewJob->id == id) {
            entry.previewJob.reset();
            takePreview(key, entry, outcome);
            return;
        }
        const auto job = std::find_if(entry.jobs.begin(), entry.jobs.end(),
                                      [id](const Job& candidate) { return candidate.id == id; });
        if (job == entry.jobs.end())
            return;
        const bool fill = job->priority == JobPriority::Fill;
        entry.jobs.erase(job);

        if (outcome.failed) {
            dropAll(entry);
            entry.failed = true;
            emit q->imageReady(DisplayHandle{key});
            return;
        }
        if (!entry.natural.isValid())
            learnNatural(entry, outcome.natural);
        const Levels wanted = needed(entry);

        const int level = outcome.level;
        // The wanted levels this one is finer than; bits above `level` only.
        const Levels coarserWanted = wanted & ~(bit(level + 1) - 1);
        bool stored = false;
        if (level == smallLevel(entry.natural) && keepSmall(entry, level, outcome.image)) {
            // Coarser wanted levels are shrunk from it by the scheduling below.
            stored = true;
        } else if (wanted & bit(level)) {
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
        } else if (!fill && (entry.levels.empty() || entry.levels.begin()->first > level)) {
            // Zoomed in meanwhile: a coarser level is kept only while nothing sharper is ready. A
            // fill keeps nothing beyond the small tier.
            stored = store(key, entry, level, outcome.image);
        }
        schedule(key, entry);
        if (stored) {
            fillSmallLevel(key, entry);
            emit q->imageReady(DisplayHandle{key});
        }
    }

    // A preview that arrives before anything as sharp is kept; one that does not decode is no
    // fault of the image.
    void takePreview(std::uint64_t key, Entry& entry, const DecodedLevel& preview)
    {
        if (preview.failed || entry.failed ||
            (entry.natural.isValid() && entry.natural != preview.natural) ||
            (!entry.levels.empty() && entry.levels.begin()->first <= preview.level))
            return;
        if (!entry.natural.isValid())
            learnNatural(entry, preview.natural);
        entry.preview = preview.image;
        entry.previewLevel = preview.level;
        emit q->imageReady(DisplayHandle{key});
    }

    // A level at least as sharp as the preview replaces it.
    static void levelArrived(Entry& entry, int level)
    {
        if (level <= entry.previewLevel) {
            entry.preview = QImage();
            entry.previewLevel = -1;
        }
    }

    // Until the header is read, the lookups only tell the size on screen.
    void learnNatural(Entry& entry, QSize natural)
    {
        entry.natural = natural;
        entry.wanted = entry.lookedUp ? bit(wantedLevel(natural, entry.largestOnScreen)) : 0;
        entry.shown = entry.lastPaint ? bit(wantedLevel(natural, entry.largestShown)) : 0;
    }

    // The small tier keeps the small level of every image it has room for, outside the LRU list
    // and its budget: zooming out shows every image at once, whatever the zoom before evicted.
    bool keepSmall(Entry& entry, int level, const QImage& image)
    {
        const qint64 size = image.sizeInBytes();
        if (entry.levels.count(level) || smallBytes + size > smallBudget)
            return false;
        entry.levels.emplace(level, Level{image, lru.end(), true});
        smallBytes += size;
        levelArrived(entry, level);
        return true;
    }

    // Pixels decoded elsewhere are kept when they are the handle's small level.
    void offer(DisplayHandle handle, const QImage& image, QSize natural)
    {
        const bool drawable = image.format() == QImage::Format_RGB32 ||
                              image.format() == QImage::Format_ARGB32_Premultiplied;
        if (!natural.isValid() || !drawable)
            return;
        Entry& entry = entries[handle.key];
        if (entry.failed || (entry.natural.isValid() && entry.natural != natural))
            return;
        const int level = smallLevel(natural);
        if (image.size() != levelSize(natural, level))
            return;
        if (!entry.natural.isValid())
            learnNatural(entry, natural);
        if (!keepSmall(entry, level, image))
            return;
        schedule(handle.key, entry);
        emit q->imageReady(handle);
    }

    // The small level, halved from a finer level in memory where there is one, else decoded; at
    // the fill's priority, while the small tier has room.
    void fillSmallLevel(std::uint64_t key, Entry& entry)
    {
        const int small = smallLevel(entry.natural);
        if (entry.levels.count(small) || hasJob(entry, small) ||
            smallBytes + levelBytes(entry.natural, small) > smallBudget)
            return;
        const auto finer = entry.levels.lower_bound(small);
        if (finer != entry.levels.begin())
            startShrink(key, entry, std::prev(finer)->second.image, small, true);
        else
            startDecode(key, entry, small, true);
    }

    void fill(const QList<DisplayHandle>& handles)
    {
        for (const DisplayHandle handle : handles) {
            if (handle.isNull() || !BlobStore::instance().find(handle))
                continue;
            Entry& entry = entries[handle.key];
            if (entry.failed || !entry.jobs.empty())
                continue;
            if (entry.natural.isValid())
                fillSmallLevel(handle.key, entry);
            else
                startDecode(handle.key, entry, -1, true);
        }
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
        levelArrived(entry, level);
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
        for (const Job& job : entry.jobs)
            job.cancel();
        entry.jobs.clear();
        if (entry.previewJob)
            entry.previewJob->cancel();
        entry.previewJob.reset();
    }

    void dropAll(Entry& entry)
    {
        cancelJobs(entry);
        for (auto& [level, held] : entry.levels) {
            if (held.small) {
                smallBytes -= held.image.sizeInBytes();
            } else {
                bytes -= held.image.sizeInBytes();
                lru.erase(held.lru);
            }
        }
        entry.levels.clear();
        entry.preview = QImage();
        entry.previewLevel = -1;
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
    const qint64 smallBudget;
    qint64 bytes = 0;
    qint64 smallBytes = 0;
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
    CacheWorkers workers;
};

namespace {

qint64 megabytesFromEnvironment(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 megabytes = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && megabytes > 0 ? megabytes * 1024 * 1024 : fallback;
}

} // namespace

qint64 ImageCache::defaultBudget()
{
    return megabytesFromEnvironment("OLVARENT_IMAGE_CACHE_MB", qint64(1) << 30);
}

qint64 ImageCache::defaultSmallBudget()
{
    return megabytesFromEnvironment("OLVARENT_SMALL_IMAGE_CACHE_MB", qint64(256) << 20);
}

ImageCache::ImageCache(qint64 budgetBytes, qint64 smallBudgetBytes, QObject* parent)
    : QObject(parent), m_state(std::make_unique<State>(this, budgetBytes, smallBudgetBytes))
{
    connect(&BlobStore::instance(), &BlobStore::released, this,
            [this](DisplayHandle handle) { m_state->release(handle); });
    connect(&BlobStore::instance(), &BlobStore::pixelsOffered, this,
            [this](DisplayHandle handle, const QImage& pixels, QSize natural) {
                m_state->offer(handle, pixels, natural);
            });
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

void ImageCache::fillSmall(const QList<DisplayHandle>& handles)
{
    m_state->fill(handles);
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

qint64 ImageCache::smallBudget() const
{
    return m_state->smallBudget;
}

qint64 ImageCache::smallBytes() const
{
    return m_state->smallBytes;
}

int ImageCache::pendingJobs() const
{
    return m_state->workers.pending();
}
