#include "project/mapping_copy.h"

#ifdef Q_OS_LINUX

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text of a small file under /proc, cut at `capacity - 1` bytes and ended with a NUL.
void readSmallFile(const char* path, char* text, std::size_t capacity)
{
    std::size_t length = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (length < capacity - 1) {
            const ssize_t got = read(fd, text + length, capacity - 1 - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            length += std::size_t(got);
        }
        close(fd);
    }
    text[length] = '\0';
}

bool writeAll(int to, const char* from, qsizetype count, qsizetype at)
{
    qsizetype done = 0;
    while (done < count) {
        const ssize_t put = pwrite(to, from + done, size_t(count - done), off_t(at + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

} // namespace

qint64 availableMemory()
{
    char text[16384];
    readSmallFile("/proc/meminfo", text, sizeof text);
    const char* line = std::strstr(text, "MemAvailable:");
    return line ? std::strtoll(line + 13, nullptr, 10) * 1024 : 0;
}

qint64 leaseBreakSeconds()
{
    char text[32];
    readSmallFile("/proc/sys/fs/lease-break-time", text, sizeof text);
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    return end != text && seconds > 0 ? qint64(seconds) : 0;
}

bool readWhole(int fd, char* target, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, target + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool copyToFile(int from, int to, qsizetype size)
{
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
    // Between file systems the kernel may refuse to copy; plain reads and writes always work, or
    // say why they do not (a full file system), and a file that ends too soon was cut short.
    // Short of memory, the buffer may not be had: that is a failed copy, not an exception on a
    // thread that has no one to catch it.
    constexpr qsizetype BUFFER_SIZE = qsizetype(1) << 20;
    const std::unique_ptr<char[]> buffer(done < size ? new (std::nothrow) char[BUFFER_SIZE]
                                                     : nullptr);
    if (done < size && !buffer)
        return false;
    while (done < size) {
        const qsizetype count = std::min(BUFFER_SIZE, size - done);
        const ssize_t got = pread(from, buffer.get(), size_t(count), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !writeAll(to, buffer.get(), got, done))
            return false;
        done += got;
    }
    // The file is written from its start with no gap, so its size tells that nothing is missing.
    struct stat copied = {};
    return fstat(to, &copied) == 0 && copied.st_size == off_t(size);
}

#endif
