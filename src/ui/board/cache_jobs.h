// The image cache's work on its own thread pool: each job decodes or shrinks one level of one
// image, jobs wait in the pool's queue by priority, a waiting job can be given up, and every
// job's outcome is posted back to the UI thread. Owned by the image cache; jobs are started and
// their outcomes delivered on the UI thread, the work runs on the pool's threads.
#pragma once

#include "workspace/level_decoding.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The pool runs what waits in its queue highest first: an embedded preview before what a paint
// asks for, and that before filling the small tier.
enum class JobPriority : int { Fill = -1, Paint = 0, Preview = 1 };

// What a job gives back: `level` is the level that `image` is.
struct JobOutcome : DecodedLevel
{
    // The job was given up before it started.
    bool skipped = false;
};

// A started job, as the image it works for remembers it.
struct CacheJob
{
    std::uint64_t id = 0;
    // -1 for the first decode, which picks its level once it has read the header.
    int level = -1;
    JobPriority priority = JobPriority::Paint;
    std::shared_ptr<std::atomic<int>> status;

    // Gives the job up unless it has started; true when it will not run.
    bool cancel() const;
};

class CacheWorkers final
{
public:
    // Called on the UI thread with each job's outcome, skipped ones included, unless `context` is
    // gone by then.
    using Deliver = std::function<void(std::uint64_t key, std::uint64_t id, const JobOutcome&)>;

    // `threads` jobs run at once, clamped to 1..MAX_WORKERS.
    CacheWorkers(QObject* context, int threads, Deliver deliver);

    CacheJob start(std::uint64_t key, int level, JobPriority priority,
                   std::function<JobOutcome()> work);
    // Jobs started whose outcomes have not been delivered yet.
    int pending() const { return m_pending; }
    // Gives up what waits and returns once the running jobs are done, dropping the outcomes not
    // yet delivered.
    void shutdown();

private:
    QObject* m_context;
    Deliver m_deliver;
    int m_pending = 0;
    std::uint64_t m_nextId = 1;
    // Our own pool rather than the global one: a board that opens queues hundreds of long decodes,
    // which must not hold up the short jobs other parts of the program run on the global pool, and
    // the cache must wait for exactly its own jobs when it goes away.
    QThreadPool m_pool;
};
