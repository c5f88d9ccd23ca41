/*
 * Reduces what the system reports of a file to its volume, its index there, its size and its last
 * write time. Path and handle lookups end in the same conversion, so stamps taken either way on
 * one platform can be compared. A failed query gives no stamp, and the reason is not passed on.
 */
#include "host/native_stamp.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32

// FILETIME counts 100 ns steps from 1601-01-01 UTC.
constexpr std::int64_t FILETIME_TO_UNIX_STEPS = 116444736000000000;

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    // Each half is 32 bits, so the high one is widened before the shift: high 1 and low 5 give
    // 4294967301.
    const auto index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const auto size = (std::int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const auto written = (std::int64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
    // Nanoseconds since 1970: a count of 116444736000000003 leaves 3 steps, which is 300.
    return FileStamp{info.dwVolumeSerialNumber, index, size,
                     (written - FILETIME_TO_UNIX_STEPS) * 100};
}

#else

FileStamp stampOf(const struct stat& info)
{
    return FileStamp{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino),
                     std::int64_t(info.st_size),
                     std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

#endif

} // namespace

#ifdef _WIN32

std::optional<FileStamp> stampOfHandle(NativeHandle file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return std::nullopt;
    return stampOf(info);
}

std::optional<FileStamp> stampOfPath(const NativePath& path)
{
    // Access 0 asks for metadata only, and the backup flag lets a folder be opened too.
    const HANDLE file = CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileStamp> stamp = stampOfHandle(file);
    CloseHandle(file);
    return stamp;
}

#else

std::optional<FileStamp> stampOfHandle(NativeHandle file)
{
    struct stat info = {};
    if (::fstat(file, &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

std::optional<FileStamp> stampOfPath(const NativePath& path)
{
    struct stat info = {};
    // Unlike lstat, this follows links, so the stamp is the final file's.
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

#endif

std::optional<FileStamp> stampOfPath(const QString& path)
{
    const std::optional<NativePath> native = nativePath(path);
    // A path with no native form gives no stamp, just like one that names nothing.
    return native ? stampOfPath(*native) : std::nullopt;
}
