#include "ui/board/image_cache.h"

#include "model/blob_store.h"
#include "ui/board/image_cache_state.h"
#include "workspace/image_levels.h"
#include "workspace/level_decoding.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

ImageCache::Lookup ImageCache::State::lookup(DisplayHandle handle, QSizeF onScreen)
{
    std::uint64_t key = 0;
    Entry* const found = entryOf(handle, &key);
    // Only live handles get an entry: a released handle never announces its release again.
    if (!found)
        return {QImage(), true, false};
    Entry& entry = *found;
    // Outside a paint every lookup is a request of its own.
    const bool firstInRequest = !paintOpen || notePaint(entry);
    if (entry.failed)
        return {QImage(), true, false};
    entry.lookedUp = true;
    if (!entry.natural.isValid()) {
        takeOverFill(entry);
        entry.largestOnScreen =
            firstInRequest ? onScreen : entry.largestOnScreen.expandedTo(onScreen);
        if (paintOpen)
            entry.largestShown = entry.largestOnScreen;
        schedule(key, entry);
        return {};
    }

    const int level = wantedLevel(entry.natural, onScreen);
    // A level finer than the small one owes nothing to a fill, which is left to run in its turn.
    if (level >= smallLevel(entry.natural))
        takeOverFill(entry);
    if (firstInRequest)
        entry.wanted = 0;
    entry.wanted |= bit(level);
    const bool newlyShown = paintOpen && !(entry.shown & bit(level));
    if (paintOpen)
        entry.shown |= bit(level);
    schedule(key, entry);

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
    return {shown->second.image, false, ready || (entry.refused & bit(level)) != 0};
}

ImageCache::State::Entry* ImageCache::State::entryOf(DisplayHandle handle, std::uint64_t* key)
{
    const auto known = entryKeys.find(handle.key);
    if (known != entryKeys.end()) {
        if (key)
            *key = known->second;
        return &entries.at(known->second);
    }
    if (handle.isNull())
        return nullptr;
    const std::optional<Blob> blob = BlobStore::instance().find(handle);
    if (!blob)
        return nullptr;
    const std::pair<const char*, qsizetype> bytesId{blob->bytes.constData(), blob->bytes.size()};
    const auto [shared, added] = bytesKeys.try_emplace(bytesId, handle.key);
    Entry& entry = entries[shared->second];
    if (added) {
        entry.bytesId = bytesId;
        entry.key = handle.key;
    }
    entry.handles.push_back(handle.key);
    entryKeys.emplace(handle.key, shared->second);
    if (key)
        *key = shared->second;
    return &entry;
}

std::optional<Blob> ImageCache::State::blobOf(const Entry& entry)
{
    if (entry.handles.empty())
        return std::nullopt;
    return BlobStore::instance().find(DisplayHandle{entry.handles.front()});
}

void ImageCache::State::announce(const Entry& entry)
{
    emit q->imageReady(DisplayHandle{entry.key});
}

void ImageCache::State::beginPaint()
{
    endPaint();
    paintOpen = true;
}

bool ImageCache::State::notePaint(Entry& entry)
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

void ImageCache::State::endPaint()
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

bool ImageCache::State::isOnScreen(const Entry& entry) const
{
    return entry.lastPaint != 0 && entry.lastPaint == paint;
}

ImageCache::State::Levels ImageCache::State::needed(const Entry& entry) const
{
    return entry.wanted | (isOnScreen(entry) ? entry.shown : 0);
}

bool ImageCache::State::hasJob(const Entry& entry, int level) const
{
    return std::any_of(entry.jobs.begin(), entry.jobs.end(),
                       [level](const Job& job) { return job.level == level; });
}

void ImageCache::State::takeOverFill(Entry& entry)
{
    std::erase_if(entry.jobs,
                  [](const Job& job) { return job.priority == JobPriority::Fill && job.cancel(); });
}

void ImageCache::State::schedule(std::uint64_t key, Entry& entry)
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
        return job.priority != JobPriority::Fill && job.level >= 0 && !(wanted & bit(job.level)) &&
               job.cancel();
    });
    const int small = smallLevel(entry.natural);
    // Finest first, so that a coarser level can wait for a finer one to shrink it from.
    for (int level = 0; level < 64; ++level) {
        if (!(wanted & bit(level)) || ((entry.denied | entry.refused) & bit(level)) ||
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

void ImageCache::State::startDecode(std::uint64_t key, Entry& entry, int level, bool fill)
{
    const std::optional<Blob> blob = blobOf(entry);
    if (!blob)
        return;
    const auto choose = [level, onScreen = entry.largestOnScreen](QSize natural) {
        return level >= 0 ? level : std::min(wantedLevel(natural, onScreen), smallLevel(natural));
    };
    submit(
        key, entry, level,
        [bytes = blob->bytes, natural = entry.natural, choose] {
            return JobOutcome{decodeLevel(bytes, natural, choose), false};
        },
        fill);
}

void ImageCache::State::startPreview(std::uint64_t key, Entry& entry)
{
    // Only the type is looked at here: the bytes may be a mapped file's pages not yet read from
    // disk, which the UI thread must not wait for. The worker finds whether there is a preview.
    const std::optional<Blob> blob = blobOf(entry);
    if (!blob || entry.previewJob || blob->type != QLatin1String("image/jpeg"))
        return;
    entry.previewJob = workers.start(key, -1, JobPriority::Preview, [bytes = blob->bytes] {
        return JobOutcome{decodePreviewLevel(bytes), false};
    });
}

void ImageCache::State::startShrink(std::uint64_t key, Entry& entry, const QImage& source,
                                    int level, bool fill)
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

void ImageCache::State::submit(std::uint64_t key, Entry& entry, int level,
                               std::function<JobOutcome()> work, bool fill)
{
    entry.jobs.push_back(
        workers.start(key, level, fill ? JobPriority::Fill : JobPriority::Paint, std::move(work)));
}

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

ImageCache::ImageCache(qint64 budgetBytes, qint64 smallBudgetBytes, int workers, QObject* parent)
    : QObject(parent),
      m_state(std::make_unique<State>(this, budgetBytes, smallBudgetBytes, workers))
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

DisplayHandle ImageCache::sharedHandle(DisplayHandle handle) const
{
    const auto known = m_state->entryKeys.find(handle.key);
    return known == m_state->entryKeys.end() ? handle : DisplayHandle{known->second};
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
