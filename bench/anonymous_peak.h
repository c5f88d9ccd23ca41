// The peak of the process's anonymous resident memory: the pages that are the process's own
// (RssAnon), without the pages of mapped files, which the system may drop and read again. The
// kernel keeps a peak only of the whole resident size (VmHWM), so a thread of its own reads the
// current figure every millisecond and keeps the largest. Owned by a benchmark's main function;
// read on the UI thread.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class AnonymousPeak final
{
public:
    // Starts sampling from the current anonymous memory.
    AnonymousPeak();
    ~AnonymousPeak();
    AnonymousPeak(const AnonymousPeak&) = delete;
    AnonymousPeak& operator=(const AnonymousPeak&) = delete;

    // The largest anonymous resident size seen since the start, in bytes, this moment included.
    // Growth is seen within a millisecond of its pages being touched, so a peak is missed by at
    // most what the process touches in that time.
    qint64 peak();

private:
    void sample();

    std::atomic<qint64> m_peak{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// The process's anonymous resident memory now, in bytes; -1 when the system does not tell it.
qint64 anonymousResident();
// A field of /proc/self/status given in kB ("VmHWM:", "RssAnon:", ...), in bytes; -1 when absent.
qint64 statusBytes(const char* field);
