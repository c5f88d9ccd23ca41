// The operating system's file handles and the calls on them that reading and saving a file share:
// POSIX here, Win32 on Windows. Internal to the host's file commands; stateless free functions,
// used on the command worker thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <string>
#include <windows.h>

using NativeHandle = HANDLE;
using NativePath = std::wstring;
inline const NativeHandle NO_NATIVE_HANDLE = INVALID_HANDLE_VALUE;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
#else
#include <cerrno>

using NativeHandle = int;
using NativePath = QByteArray;
constexpr NativeHandle NO_NATIVE_HANDLE = -1;

// Repeats a system call that a signal interrupted before it did anything.
template <typename Call> auto retryInterrupted(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}
#endif

// errno, or GetLastError() on Windows.
int lastSystemError();

// The path as the system takes it; none when it holds U+0000, which the system would take for
// the path's end, naming another file. On Linux the bytes come from fileNameBytes.
std::optional<NativePath> nativePath(const QString& path);

// Flushes what was written through the handle to stable storage.
bool flushToDisk(NativeHandle file);

// Closes the handle; false when the system reports an error that the close still found.
bool closeHandle(NativeHandle file);

// Writes all of count bytes, calling the system as often as it takes. Gives the system's error
// code, -1 when the system accepted no further bytes, or 0.
int writeAll(NativeHandle file, const char* data, qsizetype count);
