#include "host/native_io.h"

#include "host/native_name.h"

#include <algorithm>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32

int lastSystemError()
{
    return static_cast<int>(GetLastError());
}

std::optional<NativePath> nativePath(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    return path.toStdWString();
}

bool flushToDisk(NativeHandle file)
{
    return FlushFileBuffers(file) != 0;
}

bool closeHandle(NativeHandle file)
{
    return CloseHandle(file) != 0;
}

namespace {

// One WriteFile moves at most a DWORD's worth of bytes; the caller loops.
qsizetype writeSome(NativeHandle file, const char* data, qsizetype count)
{
    DWORD done = 0;
    const auto chunk = static_cast<DWORD>(std::min<qsizetype>(count, qsizetype(1) << 30));
    return WriteFile(file, data, chunk, &done, nullptr) ? qsizetype(done) : -1;
}

} // namespace

#else

int lastSystemError()
{
    return errno;
}

std::optional<NativePath> nativePath(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    return fileNameBytes(path);
}

bool flushToDisk(NativeHandle file)
{
    return retryInterrupted([&] { return ::fsync(file); }) == 0;
}

bool closeHandle(NativeHandle file)
{
    // On Linux an interrupted close has closed the descriptor all the same; repeating it could
    // close a descriptor that another thread has opened meanwhile.
    return ::close(file) == 0 || errno == EINTR;
}

namespace {

qsizetype writeSome(NativeHandle file, const char* data, qsizetype count)
{
    return retryInterrupted([&] { return ::write(file, data, static_cast<size_t>(count)); });
}

} // namespace

#endif

int writeAll(NativeHandle file, const char* data, qsizetype count)
{
    while (count > 0) {
        const qsizetype written = writeSome(file, data, count);
        if (written < 0)
            return lastSystemError();
        if (written == 0)
            return -1;
        data += written;
        count -= written;
    }
    return 0;
}
