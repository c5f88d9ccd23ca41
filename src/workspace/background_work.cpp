#include "workspace/background_work.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

void yieldToInterface()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux the niceness belongs to the thread; raising it needs no privilege.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), BACKGROUND_NICENESS);
#endif
}
