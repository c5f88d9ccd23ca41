/*
 * Turns page counts from /proc into bytes and keeps their running maximum in an atomic. The
 * sampling thread and callers of peak() raise it through the same lock-free code; the mutex guards
 * only the stop flag.
 */
#include "anonymous_peak.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds INTERVAL(1);

} // namespace

qint64 anonymousResident()
{
    // statm is far cheaper to read than status, which matters a thousand times a second: its
    // second number is the resident pages, its third those backed by a file or shared memory.
    const int descriptor = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char text[128] = {};
    const ssize_t length = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    long long size = 0;
    long long resident = 0;
    long long shared = 0;
    if (length <= 0 || std::sscanf(text, "%lld %lld %lld", &size, &resident, &shared) != 3)
        return -1;
    // Both counts are in pages: 5000 resident and 2000 shared at 4096 bytes each give 12,288,000.
    return (resident - shared) * ::sysconf(_SC_PAGESIZE);
}

qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The thread is declared last, so everything it uses exists before it starts.
AnonymousPeak::AnonymousPeak() : m_peak(anonymousResident()), m_thread([this] { sample(); }) {}

AnonymousPeak::~AnonymousPeak()
{
    {
        const std::lock_guard lock(m_mutex);
        // The sampler reads this plain bool under the same mutex.
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

qint64 AnonymousPeak::peak()
{
    const qint64 now = anonymousResident();
    qint64 seen = m_peak.load();
    // A failed exchange reloads seen, ending the loop once a larger value is stored; a successful
    // one leaves seen old, hence the max below.
    while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
    }
    return std::max(seen, now);
}

void AnonymousPeak::sample()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, INTERVAL, [this] { return m_stop; }))
        peak();
}
