/*
 * Points descriptor 2 at the null device while a duplicate of the original stays open for write().
 * The helpers give the Windows C runtime and POSIX one shape. The constructor sets m_fd only once
 * the swap has succeeded, and write() chooses its path by that value.
 */
#include "tool/error_output.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int STANDARD_ERROR = 2;

#ifdef _WIN32
int duplicate(int fd)
{
    return _dup(fd);
}
int openNull()
{
    return _open("NUL", _O_WRONLY);
}
int replace(int from, int to)
{
    return _dup2(from, to);
}
void closeFd(int fd)
{
    _close(fd);
}
void writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // The result is an int, so one call is capped at 1 GiB; the loop sends the rest.
        const int written = _write(fd, data, unsigned(std::min<qsizetype>(size, 1 << 30)));
        if (written <= 0)
            return;
        data += written;
        size -= written;
    }
}
#else
int duplicate(int fd)
{
    // Taking a number from 3 up keeps the copy off a standard descriptor that was closed at start.
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}
int openNull()
{
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}
int replace(int from, int to)
{
    return dup2(from, to);
}
void closeFd(int fd)
{
    close(fd);
}
void writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= written;
    }
}
#endif

} // namespace

ErrorOutput::ErrorOutput()
{
    // Text still buffered in stderr would otherwise be flushed into the null device after the
    // swap.
    std::fflush(stderr);
    const int kept = duplicate(STANDARD_ERROR);
    if (kept < 0)
        return;
    const int null = openNull();
    if (null < 0 || replace(null, STANDARD_ERROR) < 0) {
        if (null >= 0)
            closeFd(null);
        closeFd(kept);
        return;
    }
    // Descriptor 2 was open to be duplicated, so null is a different number and closing it leaves
    // the redirect intact.
    closeFd(null);
    m_fd = kept;
#ifdef __SANITIZE_ADDRESS__
    // A sanitizer's findings are for the developer who runs a checked build: they stay visible.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(m_fd)));
#endif
}

void ErrorOutput::write(const QByteArray& bytes) const
{
    if (m_fd < 0) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        return;
    }
    writeAll(m_fd, bytes.constData(), bytes.size());
}
