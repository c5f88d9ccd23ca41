// The image cache's state behind its interface: every image's levels, jobs and preview, the LRU
// list, the small tier and the two budgets, with the rules that schedule work (image_cache.cpp)
// and that keep and drop what it gives back (cache_storage.cpp). Private to the image cache; UI
// thread.
#pragma once

#include "ui/board/cache_jobs.h"
#include "ui/board/image_cache.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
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
        // Levels whose decode failed after another level of the image had decoded: too large for
        // the decode budget. They are not asked for again; the finest level there is stands in
        // for them as final.
        Levels refused = 0;
        bool failed = false;
        std::map<int, Level> levels;
        std::vector<Job> jobs;
        // A JPEG's embedded preview made into a level, shown until a level at least as sharp is
        // ready; -1 without one. The job making it is kept apart: it holds up no decode.
        QImage preview;
        int previewLevel = -1;
        std::optional<Job> previewJob;
        // The live handles whose blobs hold these very bytes, and the first one's key, which names
        // the entry for as long as it lives: records that share bytes share one decode and one
        // set of levels.
        std::vector<std::uint64_t> handles;
        std::uint64_t key = 0;
        std::pair<const char*, qsizetype> bytesId{nullptr, 0};
    };

    State(ImageCache* cache, qint64 budgetBytes, qint64 smallBudgetBytes, int threads)
        : q(cache), budget(budgetBytes), smallBudget(smallBudgetBytes),
          workers(cache, threads,
                  [this](std::uint64_t key, std::uint64_t id, const JobOutcome& outcome) {
                      deliver(key, id, outcome);
                  })
    {}

    void shutdown();

    Lookup lookup(DisplayHandle handle, QSizeF onScreen);

    // The entry of a live handle's bytes, made when the handle is first seen: one per distinct
    // bytes (the same memory, as every record of one stored image has), not one per handle.
    // Null for a null or released handle.
    Entry* entryOf(DisplayHandle handle, std::uint64_t* key = nullptr);
    // The bytes an entry decodes, through any of its live handles.
    static std::optional<Blob> blobOf(const Entry& entry);
    // Tells the views that the image of the entry's handles changed, naming the entry's key.
    void announce(const Entry& entry);

    void beginPaint();

    // A paint that looks nothing up (a strip of empty board after a pan) leaves what is on screen
    // as it is; its first lookup starts a new screen. Returns whether this is the handle's first
    // lookup in the paint.
    bool notePaint(Entry& entry);

    // A refused level is tried again once the wanted levels on screen leave room for it, for
    // instance after the items that took the room were panned away; one that is no longer on
    // screen is forgotten and asked for again when it returns.
    void endPaint();

    bool isOnScreen(const Entry& entry) const;

    // What the handle's levels are made for: the latest request, and the screen.
    Levels needed(const Entry& entry) const;

    bool hasJob(const Entry& entry, int level) const;

    // A paint wants the handle's first decode, or its small level or one made from it: a fill job
    // still waiting behind the others is given up, and the paint's own scheduling queues the work
    // again at the paint's priority.
    static void takeOverFill(Entry& entry);

    // Starts what the wanted levels need, unless they are ready or on their way.
    void schedule(std::uint64_t key, Entry& entry);

    // The first decode (level -1) makes the level wanted for the largest size on screen, but none
    // coarser than the small level; a fill's first decode, asked for no size, makes the small one.
    void startDecode(std::uint64_t key, Entry& entry, int level, bool fill = false);

    // A camera's JPEG shows its embedded preview long before its first decode is done; a JPEG
    // without one costs a look at its first segments on a worker.
    void startPreview(std::uint64_t key, Entry& entry);

    void startShrink(std::uint64_t key, Entry& entry, const QImage& source, int level,
                     bool fill = false);

    void submit(std::uint64_t key, Entry& entry, int level, std::function<JobOutcome()> work,
                bool fill);

    // UI thread: takes a worker's result, or drops it when its handle was released, the job was
    // given up, or the level is of no use any more.
    void deliver(std::uint64_t key, std::uint64_t id, const JobOutcome& outcome);

    // A preview that arrives before anything as sharp is kept; one that does not decode is no
    // fault of the image.
    void takePreview(Entry& entry, const DecodedLevel& preview);

    // A level at least as sharp as the preview replaces it.
    static void levelArrived(Entry& entry, int level);

    // Until the header is read, the lookups only tell the size on screen.
    void learnNatural(Entry& entry, QSize natural);

    // The small tier keeps the small level of every image it has room for, outside the LRU list
    // and its budget: zooming out shows every image at once, whatever the zoom before evicted.
    bool keepSmall(Entry& entry, int level, const QImage& image);

    // Pixels decoded elsewhere are kept when they are the handle's small level.
    void offer(DisplayHandle handle, const QImage& image, QSize natural);

    // The small level, halved from a finer level in memory where there is one, else decoded; at
    // the fill's priority, while the small tier has room.
    void fillSmallLevel(std::uint64_t key, Entry& entry);

    void fill(const QList<DisplayHandle>& handles);

    bool isProtected(const LevelKey& key) const;

    // Makes room, least recently used first, from everything but the wanted levels of what is on
    // screen. When those alone leave no room, the new level is refused rather than pushing one of
    // them out: the one pushed out would be wanted again at the next paint, and so on forever.
    bool store(std::uint64_t key, Entry& entry, int level, const QImage& image);

    void drop(LevelKey key);

    static void cancelJobs(Entry& entry);

    void dropAll(Entry& entry);

    void release(DisplayHandle handle);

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
    // Each live handle that was looked up, filled or offered, to its entry's key.
    std::unordered_map<std::uint64_t, std::uint64_t> entryKeys;
    // Each entry's bytes, by their address and length, to its key.
    std::map<std::pair<const char*, qsizetype>, std::uint64_t> bytesKeys;
    // Most recently looked up first.
    std::list<LevelKey> lru;
    CacheWorkers workers;
};
