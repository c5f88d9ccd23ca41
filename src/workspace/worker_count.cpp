/*
 * Takes the thread count from the environment or, for values such as 0, 257 or text, from the
 * machine, never below one.
 */
#include "workspace/worker_count.h"

#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>

int workerCount()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("OLVARENT_WORKERS", &ok);
    if (ok && asked >= 1 && asked <= MAX_WORKERS)
        return asked;
    return std::max(1, QThread::idealThreadCount());
}

void applyWorkerCount()
{
    QThreadPool::globalInstance()->setMaxThreadCount(workerCount());
}
