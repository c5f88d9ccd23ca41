#include "ui/board/cache_jobs.h"

#include "workspace/background_work.h"
#include "workspace/worker_count.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>

namespace {

enum JobStatus : int { Queued, Running, Cancelled };

constexpr int SHUTDOWN_POLL_MS = 10;

} // namespace

bool CacheJob::cancel() const
{
    // A failed exchange writes the real status into this variable, so cancelling twice is still
    // true, while a running job gives false.
    int queued = Queued;
    return status->compare_exchange_strong(queued, Cancelled) || queued == Cancelled;
}

CacheWorkers::CacheWorkers(QObject* context, int threads, Deliver deliver)
    : m_context(context), m_deliver(std::move(deliver))
{
    m_pool.setMaxThreadCount(std::clamp(threads, 1, MAX_WORKERS));
    // Where the system honours it, painting on the UI thread goes before decoding.
    m_pool.setThreadPriority(QThread::LowPriority);
}

CacheJob CacheWorkers::start(std::uint64_t key, int level, JobPriority priority,
                             std::function<JobOutcome()> work)
{
    CacheJob job{m_nextId++, level, priority, std::make_shared<std::atomic<int>>(Queued)};
    ++m_pending;
    m_pool.start(
        [this, key, id = job.id, status = job.status, work = std::move(work)] {
            yieldToInterface();
            JobOutcome outcome;
            int queued = Queued;
            if (status->compare_exchange_strong(queued, Running))
                outcome = work();
            else
                outcome.skipped = true;
            QMetaObject::invokeMethod(
                m_context,
                [this, key, id, outcome] {
                    --m_pending;
                    m_deliver(key, id, outcome);
                },
                Qt::QueuedConnection);
        },
        int(priority));
    return job;
}

void CacheWorkers::shutdown()
{
    m_pool.clear();
    // A running job may wait for decode budget that results queued for the context still hold;
    // those results are dropped while the jobs finish, so that they always can.
    while (!m_pool.waitForDone(SHUTDOWN_POLL_MS))
        QCoreApplication::removePostedEvents(m_context, QEvent::MetaCall);
}
