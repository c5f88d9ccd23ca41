#include "project/mapped_file.h"

#include "project/mapped_regions.h"
#include "project/mapping_copy.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Another program's open for writing or truncation waits /proc/sys/fs/lease-break-time seconds at
// most for the lease holder; the program maps a file only when it can copy the whole file within
// that time at this many bytes a second. An 8 GB board took 23 to 30 s to copy (about 270 MiB/s)
// on a busy two-core machine, so the rate is half of that: 45 s map boards of up to 5.6 GiB.
constexpr qint64 COPY_BYTES_PER_SECOND = qint64(128) << 20;

// A lease last seen whole this much less than the lease time ago cannot have run out yet; the
// system counts the time in ticks of a few milliseconds.
constexpr qint64 LEASE_MARGIN_NS = 100'000'000;

// The signal a lease break is told with. It carries the file descriptor (F_SETSIG gives si_fd).
int leaseSignal()
{
    return SIGRTMIN + 5;
}

// The write end of the pipe that the signal handler wakes the table's thread through.
int g_wakeWrite = -1;

// How many times the program was continued after a stop. A stopped program answers no lease break,
// so across a stop the lease may have run out however little time the clock says has passed.
std::atomic<quint64> g_continues{0};
struct sigaction g_previousContinue = {};

void onContinue(int signal, siginfo_t* info, void* context)
{
    g_continues.fetch_add(1);
    if ((g_previousContinue.sa_flags & SA_SIGINFO) != 0 && g_previousContinue.sa_sigaction)
        g_previousContinue.sa_sigaction(signal, info, context);
    else if (g_previousContinue.sa_handler != SIG_DFL && g_previousContinue.sa_handler != SIG_IGN)
        g_previousContinue.sa_handler(signal);
}

void onLeaseBreak(int, siginfo_t* info, void*)
{
    const int saved = errno;
    const int fd = info->si_fd;
    [[maybe_unused]] const ssize_t written = write(g_wakeWrite, &fd, sizeof fd);
    errno = saved;
}

qsizetype pageSize()
{
    static const qsizetype size = qsizetype(sysconf(_SC_PAGESIZE));
    return size;
}

qsizetype pageRounded(qsizetype size)
{
    return (size + pageSize() - 1) / pageSize() * pageSize();
}

qint64 monotonicNow()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct Mapping
{
    // The descriptor the lease is held on; -1 once the bytes no longer come from the file.
    int fd = -1;
    // Where the table of mapped regions keeps the file's pages; whether they were lost is kept
    // there.
    int region = -1;
    // Whether the listeners heard of the loss.
    bool told = false;
    // The file's size and times when it was mapped.
    struct stat opened = {};
    // When the lease was last seen held with no break under way (the monotonic clock, in ns), and
    // how many times the program had been continued then: a break began after that, so the lease
    // cannot run out before that time and the lease time, unless the program was stopped since.
    qint64 seenWhole = 0;
    quint64 continuesSeen = 0;
    char* base = nullptr;
    qsizetype size = 0;
    // The mapped length: the file's pages and one more page of zeros, so that a reader that
    // looks one byte past the end, as at a string's terminator, finds one.
    qsizetype reserved = 0;
    // The table's own reference: the mapping is in use while any other exists.
    QByteArray whole;
};

// File systems on which every change to a file passes through this kernel, so that a lease hears
// of it: not network or user-space file systems, whose files another machine or a server changes.
bool leasesSeeEveryWrite(decltype(statfs::f_type) type)
{
    switch (type) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// The continue count is read first: a stop after it only makes the stamp older than it is.
void seeWhole(Mapping& mapping, qint64 now)
{
    mapping.continuesSeen = g_continues.load();
    mapping.seenWhole = now;
}

// Takes the read lease on `fd`, then maps the file as it is under the lease; nothing when the file
// cannot be leased or is not worth mapping.
std::unique_ptr<Mapping> mapLeased(int fd)
{
    struct stat info = {};
    // The lease comes first: once it is held, the file's bytes cannot change unnoticed.
    if (fcntl(fd, F_SETSIG, leaseSignal()) != 0 || fcntl(fd, F_SETLEASE, F_RDLCK) != 0 ||
        fstat(fd, &info) != 0 || info.st_size <= 0 ||
        info.st_size > leaseBreakSeconds() * COPY_BYTES_PER_SECOND ||
        quint64(info.st_size) >= quint64(std::numeric_limits<qsizetype>::max() / 2))
        return nullptr;
    auto mapping = std::make_unique<Mapping>();
    mapping->size = qsizetype(info.st_size);
    mapping->reserved = pageRounded(mapping->size) + pageSize();
    void* region = mmap(nullptr, size_t(mapping->reserved), PROT_READ,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    if (mmap(region, size_t(mapping->size), PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) ==
        MAP_FAILED) {
        munmap(region, size_t(mapping->reserved));
        return nullptr;
    }
    // A header of the program's own carries the reference count; the bytes are the mapping's.
    auto [header, unused] = QTypedArrayData<char>::allocate(1);
    Q_UNUSED(unused);
    if (header == nullptr) {
        munmap(region, size_t(mapping->reserved));
        return nullptr;
    }
    mapping->fd = fd;
    mapping->opened = info;
    seeWhole(*mapping, monotonicNow());
    mapping->base = static_cast<char*>(region);
    mapping->whole = QByteArray(QByteArray::DataPointer(header, mapping->base, mapping->size));
    return mapping;
}

class MappingTable final
{
public:
    static MappingTable& instance()
    {
        // Never destroyed: a program that ends leaves its mappings to the system.
        static MappingTable* table = new MappingTable;
        return *table;
    }

    std::optional<QByteArray> map(const QByteArray& nativePath);
    bool contains(const char* at) const;
    qsizetype count() const;
    void releaseUnused();
    bool intact(const QList<QByteArray>& parts);
    quint64 addListener(std::function<void()> listener);
    void removeListener(quint64 id);

private:
    MappingTable();
    void watch();
    void keepBytes(int fd);
    void lookAtLeases();
    void answerBreak(Mapping& mapping);
    bool replaceWithCopy(Mapping& mapping);
    bool copyIsFaithful(const Mapping& mapping) const;
    void loseBytes(Mapping& mapping);
    bool takeUntoldLosses();
    void tellLosses();

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Mapping>> m_mappings;
    std::mutex m_listenersLock;
    std::vector<std::pair<quint64, std::function<void()>>> m_listeners;
    quint64 m_nextListener = 1;
    int m_wakeRead = -1;
    bool m_ready = false;
    QByteArray m_tempFolder;
};

MappingTable::MappingTable()
{
    m_tempFolder = QFile::encodeName(QDir::tempPath());
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_wakeRead = ends[0];
    g_wakeWrite = ends[1];
    struct sigaction action = {};
    action.sa_sigaction = onLeaseBreak;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction continued = {};
    continued.sa_sigaction = onContinue;
    continued.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&continued.sa_mask);
    if (sigaction(leaseSignal(), &action, nullptr) != 0 ||
        sigaction(SIGCONT, &continued, &g_previousContinue) != 0 ||
        !guardMappedRegions(g_wakeWrite))
        return;
    std::thread([this] { watch(); }).detach();
    m_ready = true;
}

std::optional<QByteArray> MappingTable::map(const QByteArray& nativePath)
{
    if (!m_ready)
        return std::nullopt;
    // Not blocking: a pipe or a device must not be waited on here.
    const int fd = open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info = {};
    struct statfs volume = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fstatfs(fd, &volume) != 0 ||
        !leasesSeeEveryWrite(volume.f_type)) {
        close(fd);
        return std::nullopt;
    }
    // Locked from the lease on, so that a break told before the mapping is in the table waits for
    // it instead of finding nothing to copy.
    std::unique_lock guard(m_lock);
    std::unique_ptr<Mapping> mapping = mapLeased(fd);
    if (!mapping) {
        close(fd);
        return std::nullopt;
    }
    mapping->region = addMappedRegion(mapping->base, pageRounded(mapping->size));
    if (mapping->region < 0) {
        mapping->whole = QByteArray();
        munmap(mapping->base, size_t(mapping->reserved));
        close(fd);
        return std::nullopt;
    }
    QByteArray bytes = mapping->whole;
    m_mappings.push_back(std::move(mapping));
    guard.unlock();
    // Wakes the thread, which now looks for unused mappings from time to time.
    const int none = -1;
    [[maybe_unused]] const ssize_t written = write(g_wakeWrite, &none, sizeof none);
    return bytes;
}

bool MappingTable::contains(const char* at) const
{
    const std::lock_guard guard(m_lock);
    return std::any_of(m_mappings.cbegin(), m_mappings.cend(), [at](const auto& mapping) {
        return at >= mapping->base && at < mapping->base + mapping->reserved;
    });
}

qsizetype MappingTable::count() const
{
    const std::lock_guard guard(m_lock);
    return qsizetype(m_mappings.size());
}

void MappingTable::releaseUnused()
{
    std::vector<std::unique_ptr<Mapping>> unused;
    {
        const std::lock_guard guard(m_lock);
        // Acquire: whatever a thread read through its copy happened before it dropped that copy.
        const auto inUse = [](const std::unique_ptr<Mapping>& mapping) {
            return mapping->whole.data_ptr().d_ptr()->ref_.loadAcquire() > 1;
        };
        const auto firstUnused = std::stable_partition(m_mappings.begin(), m_mappings.end(), inUse);
        std::move(firstUnused, m_mappings.end(), std::back_inserter(unused));
        m_mappings.erase(firstUnused, m_mappings.end());
    }
    // Only the table held these, and nothing can take a new reference from it.
    for (const auto& mapping : unused) {
        mapping->whole = QByteArray();
        removeMappedRegion(mapping->region);
        munmap(mapping->base, size_t(mapping->reserved));
        if (mapping->fd >= 0)
            close(mapping->fd);
    }
}

void MappingTable::watch()
{
    while (true) {
        pollfd wake{m_wakeRead, POLLIN, 0};
        const int timeout = count() > 0 ? 1000 : -1;
        if (poll(&wake, 1, timeout) > 0) {
            int fd = -1;
            while (read(m_wakeRead, &fd, sizeof fd) == ssize_t(sizeof fd)) {
                if (fd >= 0)
                    keepBytes(fd);
            }
        }
        lookAtLeases();
        tellLosses();
        releaseUnused();
    }
}

void MappingTable::keepBytes(int fd)
{
    const std::lock_guard guard(m_lock);
    for (const auto& mapping : m_mappings) {
        // A descriptor told twice (by the signal and by a save that answered first) may since
        // belong to another file, whose lease is then still whole.
        if (mapping->fd == fd && fcntl(fd, F_GETLEASE) != F_RDLCK)
            answerBreak(*mapping);
    }
}

// Notes which leases are still held with no break under way, and ends those of files whose pages a
// bus error has already put zeros over. A lease being broken is left to its signal: its break is
// answered as soon as the signal comes.
void MappingTable::lookAtLeases()
{
    const std::lock_guard guard(m_lock);
    const qint64 now = monotonicNow();
    for (const auto& mapping : m_mappings) {
        if (mapping->fd < 0)
            continue;
        if (mappedRegionLost(mapping->region))
            loseBytes(*mapping);
        else if (fcntl(mapping->fd, F_GETLEASE) == F_RDLCK)
            seeWhole(*mapping, now);
    }
}

// Gives up the lease with the file's bytes kept where they were mapped: a complete copy that is
// known to hold what the file held when it was mapped, or else zeros, put there before the lease
// is let go so that no read of the mapping ever meets the file's changes or its end.
void MappingTable::answerBreak(Mapping& mapping)
{
    if (mapping.fd < 0)
        return;
    if (mappedRegionLost(mapping.region) || !replaceWithCopy(mapping)) {
        loseBytes(mapping);
        return;
    }
    fcntl(mapping.fd, F_SETLEASE, F_UNLCK);
    close(mapping.fd);
    mapping.fd = -1;
}

// Puts a copy of the file's bytes where the mapping is, in one step that readers never see half
// done: memory when the system has plenty to spare, else an unnamed temporary file. False when no
// complete and faithful copy could be made; the mapping is then as it was.
bool MappingTable::replaceWithCopy(Mapping& mapping)
{
    const qsizetype length = pageRounded(mapping.size);
    if (mapping.size <= availableMemory() / 2) {
        void* copy = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy != MAP_FAILED) {
            const bool placed = readWhole(mapping.fd, static_cast<char*>(copy), mapping.size) &&
                                copyIsFaithful(mapping) &&
                                mprotect(copy, size_t(length), PROT_READ) == 0 &&
                                mremap(copy, size_t(length), size_t(length),
                                       MREMAP_MAYMOVE | MREMAP_FIXED, mapping.base) != MAP_FAILED;
            if (!placed)
                munmap(copy, size_t(length));
            return placed;
        }
    }
    const int temporary = open(m_tempFolder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (temporary < 0)
        return false;
    const bool placed =
        copyToFile(mapping.fd, temporary, mapping.size) && copyIsFaithful(mapping) &&
        mmap(mapping.base, size_t(mapping.size), PROT_READ, MAP_SHARED | MAP_FIXED, temporary, 0) !=
            MAP_FAILED;
    close(temporary);
    return placed;
}

// Whether a copy just read from the file holds the bytes that were mapped. While the lease is held
// nothing can change the file; once the lease may have run out (the program did not answer in time,
// being stopped or slow), only a file whose size and times are still those it had when it was
// mapped is taken as unchanged.
bool MappingTable::copyIsFaithful(const Mapping& mapping) const
{
    const qint64 leaseTime = leaseBreakSeconds() * 1'000'000'000;
    if (g_continues.load() == mapping.continuesSeen &&
        monotonicNow() - mapping.seenWhole < leaseTime - LEASE_MARGIN_NS)
        return true;
    struct stat now = {};
    return fstat(mapping.fd, &now) == 0 && now.st_size == mapping.opened.st_size &&
           now.st_ino == mapping.opened.st_ino && sameTime(now.st_mtim, mapping.opened.st_mtim) &&
           sameTime(now.st_ctim, mapping.opened.st_ctim);
}

// Zeros in place of the file's pages, then the lease given up: the other program may go ahead.
void MappingTable::loseBytes(Mapping& mapping)
{
    // Should the system refuse, a read past the file's end still meets the bus error handler, which
    // tries again.
    zeroMappedPages(mapping.base, pageRounded(mapping.size));
    markMappedRegionLost(mapping.region);
    if (mapping.fd >= 0) {
        fcntl(mapping.fd, F_SETLEASE, F_UNLCK);
        close(mapping.fd);
        mapping.fd = -1;
    }
}

bool MappingTable::takeUntoldLosses()
{
    const std::lock_guard guard(m_lock);
    bool untold = false;
    for (const auto& mapping : m_mappings) {
        if (!mapping->told && mappedRegionLost(mapping->region)) {
            mapping->told = true;
            untold = true;
        }
    }
    return untold;
}

void MappingTable::tellLosses()
{
    if (!takeUntoldLosses())
        return;
    const std::lock_guard guard(m_listenersLock);
    for (const auto& [id, listener] : m_listeners)
        listener();
}

bool MappingTable::intact(const QList<QByteArray>& parts)
{
    bool whole = true;
    {
        const std::lock_guard guard(m_lock);
        const qint64 now = monotonicNow();
        for (const auto& mapping : m_mappings) {
            const char* begin = mapping->base;
            const char* end = begin + mapping->reserved;
            const bool used =
                std::any_of(parts.cbegin(), parts.cend(), [&](const QByteArray& part) {
                    return !part.isEmpty() && part.constData() >= begin && part.constData() < end;
                });
            if (!used)
                continue;
            if (mapping->fd >= 0 && !mappedRegionLost(mapping->region)) {
                if (fcntl(mapping->fd, F_GETLEASE) == F_RDLCK)
                    seeWhole(*mapping, now);
                else
                    answerBreak(*mapping);
            }
            if (mappedRegionLost(mapping->region))
                whole = false;
        }
    }
    tellLosses();
    return whole;
}

quint64 MappingTable::addListener(std::function<void()> listener)
{
    const std::lock_guard guard(m_listenersLock);
    const quint64 id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void MappingTable::removeListener(quint64 id)
{
    const std::lock_guard guard(m_listenersLock);
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

} // namespace

std::optional<QByteArray> mapProjectFile(const QByteArray& nativePath)
{
    return MappingTable::instance().map(nativePath);
}

bool isMappedFile(const QByteArray& bytes)
{
    return !bytes.isEmpty() && MappingTable::instance().contains(bytes.constData());
}

void releaseUnusedMappings()
{
    MappingTable::instance().releaseUnused();
}

bool mappedBytesLost(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    const int slot = mappedRegionAt(bytes.constData());
    return slot >= 0 && mappedRegionLost(slot);
}

bool mappedBytesIntact(const QList<QByteArray>& parts)
{
    // Bytes of no mapped file never wait for the table, which may be busy copying another file.
    const bool anyMapped = std::any_of(parts.cbegin(), parts.cend(), [](const QByteArray& part) {
        return !part.isEmpty() && mappedRegionAt(part.constData()) >= 0;
    });
    return !anyMapped || MappingTable::instance().intact(parts);
}

quint64 addMappingLossListener(std::function<void()> listener)
{
    return MappingTable::instance().addListener(std::move(listener));
}

void removeMappingLossListener(quint64 id)
{
    MappingTable::instance().removeListener(id);
}

#else

std::optional<QByteArray> mapProjectFile(const QByteArray&)
{
    return std::nullopt;
}

bool isMappedFile(const QByteArray&)
{
    return false;
}

void releaseUnusedMappings() {}

bool mappedBytesLost(const QByteArray&)
{
    return false;
}

bool mappedBytesIntact(const QList<QByteArray>&)
{
    return true;
}

quint64 addMappingLossListener(std::function<void()>)
{
    return 0;
}

void removeMappingLossListener(quint64) {}

#endif
