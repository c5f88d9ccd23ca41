#include "project/mapped_regions.h"

#ifdef Q_OS_LINUX

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// As many mapped files as the program may hold at once; more are read into memory instead.
constexpr int REGION_SLOTS = 256;

// A slot is free while `begin` is 0. It is filled `end` first and emptied `begin` first, and the
// handler reads `begin` again after `end`, so it never takes one range's start with another's end.
struct Region
{
    std::atomic<quintptr> begin{0};
    std::atomic<quintptr> end{0};
    std::atomic<bool> lost{false};
};

static_assert(std::atomic<quintptr>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the bus error handler may only read lock-free atomics");

Region g_regions[REGION_SLOTS];
// One past the highest slot ever filled: lookups look no further.
std::atomic<int> g_slotsUsed{0};
int g_wake = -1;
struct sigaction g_previous = {};

struct Span
{
    quintptr begin = 0;
    quintptr end = 0;
};

Span spanOf(const Region& region)
{
    const quintptr begin = region.begin.load();
    const quintptr end = region.end.load();
    return region.begin.load() == begin ? Span{begin, end} : Span{};
}

// A bus error that is not the mapping table's goes where it went before the handler was installed;
// with the default action, the fault comes back as soon as the handler returns and ends the program
// as it would have without it.
void passOn(int signal, siginfo_t* info, void* context)
{
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const int saved = errno;
    const int slot =
        info->si_code == BUS_ADRERR ? mappedRegionAt(static_cast<const char*>(info->si_addr)) : -1;
    if (slot >= 0) {
        Region& region = g_regions[slot];
        const Span span = spanOf(region);
        if (span.begin != 0 && zeroMappedPages(reinterpret_cast<char*>(span.begin),
                                               qsizetype(span.end - span.begin))) {
            region.lost.store(true);
            const int none = -1;
            [[maybe_unused]] const ssize_t written = write(g_wake, &none, sizeof none);
            errno = saved;
            return;
        }
    }
    errno = saved;
    passOn(signal, info, context);
}

} // namespace

bool guardMappedRegions(int wakeFd)
{
    g_wake = wakeFd;
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &g_previous) == 0;
}

int addMappedRegion(char* begin, qsizetype length)
{
    for (int slot = 0; slot < REGION_SLOTS; ++slot) {
        Region& region = g_regions[slot];
        if (region.begin.load() != 0)
            continue;
        region.lost.store(false);
        region.end.store(quintptr(begin) + quintptr(length));
        region.begin.store(quintptr(begin));
        if (slot >= g_slotsUsed.load())
            g_slotsUsed.store(slot + 1);
        return slot;
    }
    return -1;
}

void removeMappedRegion(int slot)
{
    g_regions[slot].begin.store(0);
    g_regions[slot].end.store(0);
}

int mappedRegionAt(const char* at)
{
    const auto place = quintptr(at);
    const int used = g_slotsUsed.load();
    for (int slot = 0; slot < used; ++slot) {
        const Span span = spanOf(g_regions[slot]);
        if (span.begin != 0 && place >= span.begin && place < span.end)
            return slot;
    }
    return -1;
}

bool mappedRegionLost(int slot)
{
    return g_regions[slot].lost.load();
}

void markMappedRegionLost(int slot)
{
    g_regions[slot].lost.store(true);
}

bool zeroMappedPages(char* begin, qsizetype length)
{
    return mmap(begin, size_t(length), PROT_READ,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) != MAP_FAILED;
}

#endif
