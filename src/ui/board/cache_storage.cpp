// Keeping what the image cache's workers give back: the levels under the LRU budget, the small
// tier, previews and pixels offered from elsewhere, and dropping what goes.
#include "model/blob_store.h"
#include "ui/board/image_cache_state.h"
#include "workspace/image_levels.h"

#include <algorithm>
#include <iterator>

// Cancelling every entry's jobs first empties the job lists and marks what still waits, so a job
// that a pool thread picks up before the queue is cleared skips its work. Only then does the wait
// for the running ones begin.
void ImageCache::State::shutdown()
{
    for (auto& [key, entry] : entries)
        cancelJobs(entry);
    workers.shutdown();
}

// Matches an outcome to the job that asked for it by id, then stores it, shrinks it or lets it go.
// An outcome whose entry was released, or whose job cancelJobs has already forgotten, finds no
// match and is dropped here, which is how a running job that could not be stopped is ignored.
void ImageCache::State::deliver(std::uint64_t key, std::uint64_t id, const JobOutcome& outcome)
{
    if (outcome.skipped)
        return;
    const auto found = entries.find(key);
    if (found == entries.end())
        return;
    Entry& entry = found->second;
    if (entry.previewJob && entry.previewJob->id == id) {
        entry.previewJob.reset();
        takePreview(entry, outcome);
        return;
    }
    const auto job = std::find_if(entry.jobs.begin(), entry.jobs.end(),
                                  [id](const Job& candidate) { return candidate.id == id; });
    if (job == entry.jobs.end())
        return;
    const bool fill = job->priority == JobPriority::Fill;
    const int asked = job->level;
    entry.jobs.erase(job);

    // A failure at one particular level, while other levels are held, rules out that level alone.
    // A failed first decode (asked is -1), or a failure with nothing held, marks the whole entry
    // as failed below.
    if (outcome.failed && asked >= 0 && !entry.levels.empty()) {
        entry.refused |= bit(asked);
        schedule(key, entry);
        announce(entry);
        return;
    }
    if (outcome.failed) {
        dropAll(entry);
        entry.failed = true;
        announce(entry);
        return;
    }
    if (!entry.natural.isValid())
        learnNatural(entry, outcome.natural);
    const Levels wanted = needed(entry);

    // The outcome's level counts from here, not the one asked for, since a first decode asks with
    // -1. With level 2 and levels 1 and 4 wanted, the mask clears bits 0 to 2 and leaves only 4.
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
        // Runs after schedule, so that a job just started for the small level is seen by hasJob
        // and not started twice.
        fillSmallLevel(key, entry);
        announce(entry);
    }
}

// Levels are ordered finest first, so begin() is the sharpest one held. With level 2 held, a
// preview at level 3 is dropped and one at level 1 is taken. A failed preview leaves the entry as
// it was, because the real decode decides whether the image is readable.
void ImageCache::State::takePreview(Entry& entry, const DecodedLevel& preview)
{
    if (preview.failed || entry.failed ||
        (entry.natural.isValid() && entry.natural != preview.natural) ||
        (!entry.levels.empty() && entry.levels.begin()->first <= preview.level))
        return;
    if (!entry.natural.isValid())
        learnNatural(entry, preview.natural);
    entry.preview = preview.image;
    entry.previewLevel = preview.level;
    announce(entry);
}

void ImageCache::State::levelArrived(Entry& entry, int level)
{
    // With no preview previewLevel is -1, which no level reaches. A preview at level 2 goes when
    // level 2 or a finer one arrives, but stays when level 3 does.
    if (level <= entry.previewLevel) {
        entry.preview = QImage();
        entry.previewLevel = -1;
    }
}

// Until the natural size is known, no level can be worked out from a size on screen. The largest
// sizes recorded so far are turned into the wanted and shown bits here, or into no bits if the
// image was never looked up or painted.
void ImageCache::State::learnNatural(Entry& entry, QSize natural)
{
    entry.natural = natural;
    entry.wanted = entry.lookedUp ? bit(wantedLevel(natural, entry.largestOnScreen)) : 0;
    entry.shown = entry.lastPaint ? bit(wantedLevel(natural, entry.largestShown)) : 0;
}

bool ImageCache::State::keepSmall(Entry& entry, int level, const QImage& image)
{
    const qint64 size = image.sizeInBytes();
    if (entry.levels.count(level) || smallBytes + size > smallBudget)
        return false;
    // Small levels are charged to smallBytes and stay out of the LRU list, with lru.end() as their
    // place, so store never pushes them out. They must not be passed to drop, which erases that
    // place.
    entry.levels.emplace(level, Level{image, lru.end(), true});
    smallBytes += size;
    levelArrived(entry, level);
    return true;
}

void ImageCache::State::offer(DisplayHandle handle, const QImage& image, QSize natural)
{
    const bool drawable = image.format() == QImage::Format_RGB32 ||
                          image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!natural.isValid() || !drawable)
        return;
    std::uint64_t key = 0;
    Entry* const found = entryOf(handle, &key);
    if (!found)
        return;
    Entry& entry = *found;
    if (entry.failed || (entry.natural.isValid() && entry.natural != natural))
        return;
    // Offered pixels are taken only at exactly the size the small level would have, as they stand
    // in for a decoded one.
    const int level = smallLevel(natural);
    if (image.size() != levelSize(natural, level))
        return;
    if (!entry.natural.isValid())
        learnNatural(entry, natural);
    if (!keepSmall(entry, level, image))
        return;
    schedule(key, entry);
    announce(entry);
}

void ImageCache::State::fillSmallLevel(std::uint64_t key, Entry& entry)
{
    const int small = smallLevel(entry.natural);
    if (entry.levels.count(small) || hasJob(entry, small) ||
        smallBytes + levelBytes(entry.natural, small) > smallBudget)
        return;
    // Picks the coarsest level that is still finer than the small one, the least to shrink. With
    // small at 4 and levels 0, 2 and 5 held, lower_bound finds 5 and the one before it is 2. If
    // nothing finer is held, the image is decoded again.
    const auto finer = entry.levels.lower_bound(small);
    if (finer != entry.levels.begin())
        startShrink(key, entry, std::prev(finer)->second.image, small, true);
    else
        startDecode(key, entry, small, true);
}

void ImageCache::State::fill(const QList<DisplayHandle>& handles)
{
    for (const DisplayHandle handle : handles) {
        std::uint64_t key = 0;
        Entry* const found = entryOf(handle, &key);
        if (!found)
            continue;
        Entry& entry = *found;
        if (entry.failed || !entry.jobs.empty())
            continue;
        if (entry.natural.isValid())
            fillSmallLevel(key, entry);
        else
            startDecode(key, entry, -1, true);
    }
}

bool ImageCache::State::isProtected(const LevelKey& key) const
{
    // The handle in a LevelKey is the key into entries, not a display handle. The lookup relies on
    // dropAll taking an entry's levels out of the list before the entry is erased.
    const Entry& entry = entries.at(key.handle);
    return isOnScreen(entry) && (entry.shown & bit(key.level));
}

bool ImageCache::State::store(std::uint64_t key, Entry& entry, int level, const QImage& image)
{
    if (entry.levels.count(level))
        return false;
    const qint64 size = image.sizeInBytes();
    auto next = lru.end();
    // Walks from the least recently used end and steps over protected levels. With a budget of
    // 100, 90 held and 30 to add, a protected 20 at the end is passed, the 25 before it is
    // dropped, and 65 + 30 fits.
    while (bytes + size > budget && next != lru.begin()) {
        const auto victim = std::prev(next);
        if (isProtected(*victim)) {
            next = victim;
        } else {
            // Pushed out as the least recently used, the level is no longer asked for: work for
            // its image that arrives later must not decode it again and push out what was looked
            // up since. The next lookup asks for it again.
            entries.at(victim->handle).wanted &= ~bit(victim->level);
            drop(*victim);
        }
    }
    // An image larger than the whole budget is still taken when nothing else is held, or it could
    // never be shown.
    if (bytes + size > budget && bytes > 0)
        return false;
    lru.push_front({key, level});
    entry.levels.emplace(level, Level{image, lru.begin()});
    bytes += size;
    levelArrived(entry, level);
    return true;
}

void ImageCache::State::drop(LevelKey key)
{
    Entry& entry = entries.at(key.handle);
    const auto level = entry.levels.find(key.level);
    bytes -= level->second.image.sizeInBytes();
    // The list place is read from the level itself, so it has to be erased before the level is.
    lru.erase(level->second.lru);
    entry.levels.erase(level);
}

void ImageCache::State::cancelJobs(Entry& entry)
{
    for (const Job& job : entry.jobs)
        job.cancel();
    entry.jobs.clear();
    if (entry.previewJob)
        entry.previewJob->cancel();
    entry.previewJob.reset();
}

void ImageCache::State::dropAll(Entry& entry)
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

void ImageCache::State::release(DisplayHandle handle)
{
    const auto known = entryKeys.find(handle.key);
    if (known == entryKeys.end())
        return;
    const std::uint64_t key = known->second;
    entryKeys.erase(known);
    const auto found = entries.find(key);
    Entry& entry = found->second;
    std::erase(entry.handles, handle.key);
    // The pixels stay while another record still shows the same bytes.
    if (!entry.handles.empty())
        return;
    // Must come before the entry is erased: it takes the levels out of the byte counts and the LRU
    // list, which would otherwise keep keys without an entry.
    dropAll(entry);
    bytesKeys.erase(entry.bytesId);
    entries.erase(found);
}
