#include "project/mapped_file.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
#include <vector>

namespace {

// Another program's open for writing or truncation waits /proc/sys/fs/lease-break-time seconds at
// most for the lease holder; the program maps a file only when it can copy the whole file within
// that time at this many bytes a second. An 8 GB board took 23 to 30 s to copy (about 270 MiB/s)
// on a busy two-core machine, so the rate is half of that: 45 s map boards of up to 5.6 GiB.
constexpr qint64 COPY_BYTES_PER_SECOND = qint64(128) << 20;

// The signal a lease break is told with. It carries the file descriptor (F_SETSIG gives si_fd).
int leaseSignal()
{
    return SIGRTMIN + 5;
}

// The write end of the pipe that the signal handler wakes the table's thread through.
int g_wakeWrite = -1;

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

qint64 leaseBreakSeconds()
{
    QFile setting(QStringLiteral("/proc/sys/fs/lease-break-time"));
    if (!setting.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 seconds = setting.read(32).trimmed().toLongLong(&ok);
    return ok ? seconds : 0;
}

// Reads up to `size` bytes from position 0 of `fd` into `target`, stopping where the file ends or
// a read fails. Reads go through the descriptor, never through the mapping, which a file cut short
// would turn into a bus error.
void readAvailable(int fd, char* target, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, target + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        done += got;
    }
}

// Copies up to `size` bytes of the file into an unnamed temporary file of that size, as
// readAvailable reads them; false when the temporary file cannot be given that size.
bool copyToFile(int from, int to, qsizetype size)
{
    if (ftruncate(to, off_t(size)) != 0)
        return false;
    qsizetype done = 0;
    while (done < size) {
        off_t in = off_t(done);
        off_t out = off_t(done);
        const ssize_t got = copy_file_range(from, &in, to, &out, size_t(size - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    // Between file systems the kernel may refuse to copy; plain reads and writes always work.
    std::vector<char> buffer(std::size_t(1) << 20);
    while (done < size) {
        const qsizetype count = std::min<qsizetype>(qsizetype(buffer.size()), size - done);
        const ssize_t got = pread(from, buffer.data(), size_t(count), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || pwrite(to, buffer.data(), size_t(got), off_t(done)) != got)
            break;
        done += got;
    }
    return true;
}

// The memory the program could still take without pressing on the system, from /proc/meminfo. Read
// with plain calls: this runs on the table's own thread, where any QObject (a QFile) would make Qt
// keep data for the thread that is never let go, since the thread never ends.
qint64 availableMemory()
{
    const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[16384];
    std::size_t length = 0;
    while (length < sizeof text - 1) {
        const ssize_t got = read(fd, text + length, sizeof text - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += std::size_t(got);
    }
    close(fd);
    text[length] = '\0';
    const char* line = std::strstr(text, "MemAvailable:");
    return line ? std::strtoll(line + 13, nullptr, 10) * 1024 : 0;
}

struct Mapping
{
    // The descriptor the lease is held on; -1 once the bytes no longer come from the file.
    int fd = -1;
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

private:
    MappingTable();
    void watch();
    void keepBytes(int fd);
    bool replaceWithCopy(Mapping& mapping);

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Mapping>> m_mappings;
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
    if (sigaction(leaseSignal(), &action, nullptr) != 0)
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
        releaseUnused();
    }
}

void MappingTable::keepBytes(int fd)
{
    const std::lock_guard guard(m_lock);
    for (const auto& mapping : m_mappings) {
        if (mapping->fd != fd)
            continue;
        // Without a copy the mapping stays on the file: the lease runs out after the system's
        // time and the other program goes ahead, as it would with no lease at all.
        if (replaceWithCopy(*mapping)) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
            close(fd);
            mapping->fd = -1;
        }
    }
}

// Puts a copy of the file's bytes where the mapping is, in one step that readers never see half
// done: memory when the system has plenty to spare, else an unnamed temporary file. A file that has
// become shorter (the lease ran out before the copy was made) gives what it still holds and zeros
// for the rest, where the mapping itself would fault.
bool MappingTable::replaceWithCopy(Mapping& mapping)
{
    const qsizetype length = pageRounded(mapping.size);
    if (mapping.size <= availableMemory() / 2) {
        void* copy = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy != MAP_FAILED) {
            readAvailable(mapping.fd, static_cast<char*>(copy), mapping.size);
            if (mprotect(copy, size_t(length), PROT_READ) == 0 &&
                mremap(copy, size_t(length), size_t(length), MREMAP_MAYMOVE | MREMAP_FIXED,
                       mapping.base) != MAP_FAILED)
                return true;
            munmap(copy, size_t(length));
        }
    }
    const int temporary = open(m_tempFolder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (temporary < 0)
        return false;
    const bool copied = copyToFile(mapping.fd, temporary, mapping.size) &&
                        mmap(mapping.base, size_t(mapping.size), PROT_READ, MAP_SHARED | MAP_FIXED,
                             temporary, 0) != MAP_FAILED;
    close(temporary);
    return copied;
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

#endif
