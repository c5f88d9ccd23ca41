/*
 * Checks that OLVARENT_WORKERS sets the number of workers when it holds a number from 1 to
 * MAX_WORKERS, that other values fall back to one worker per core, and that applying the count
 * sizes the global thread pool to match. The environment and the pool belong to the whole process,
 * so both are put back at the end.
 */
#include "workspace/worker_count.h"

#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(WorkerCount, TheEnvironmentSetsItWithinBounds)
{
    const QByteArray saved = qgetenv("OLVARENT_WORKERS");
    const int poolBefore = QThreadPool::globalInstance()->maxThreadCount();
    const auto restore = qScopeGuard([saved, poolBefore] {
        // A null value means the variable was not set, so it is removed again rather than left
        // empty.
        if (saved.isNull())
            qunsetenv("OLVARENT_WORKERS");
        else
            qputenv("OLVARENT_WORKERS", saved);
        QThreadPool::globalInstance()->setMaxThreadCount(poolBefore);
    });
    const int perCore = std::max(1, QThread::idealThreadCount());
    // Too large a number is not cut down to the limit: 256 is taken, while 257 counts as invalid
    // and gives the per-core number.
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {
        {nullptr, perCore}, {"1", 1},        {"16", 16},       {"256", MAX_WORKERS},
        {"0", perCore},     {"-3", perCore}, {"257", perCore}, {"many", perCore},
    };
    for (const auto& c : cases) {
        if (c.value)
            qputenv("OLVARENT_WORKERS", c.value);
        else
            qunsetenv("OLVARENT_WORKERS");
        EXPECT_EQ(workerCount(), c.expected) << (c.value ? c.value : "unset");
        applyWorkerCount();
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), c.expected);
    }
}

} // namespace
