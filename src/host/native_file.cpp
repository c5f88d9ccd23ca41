#include "host/native_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <cstddef>
#include <string>
#include <vector>
#include <windows.h>
#else
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

using Handle = HANDLE;
using NativePath = std::wstring;
const Handle kNoHandle = INVALID_HANDLE_VALUE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int lastError()
{
    return static_cast<int>(GetLastError());
}

NativePath toNative(const QString& path)
{
    return path.toStdWString();
}

Handle openForReading(const NativePath& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

Handle createTruncated(const NativePath& path)
{
    return CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

qsizetype reportedLength(Handle file)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<qsizetype>(size.QuadPart)
                                                           : 0;
}

// One ReadFile or WriteFile moves at most a DWORD's worth of bytes; the callers loop.
DWORD chunk(qsizetype count)
{
    return static_cast<DWORD>(std::min<qsizetype>(count, qsizetype(1) << 30));
}

qsizetype readSome(Handle file, char* data, qsizetype count)
{
    DWORD done = 0;
    return ReadFile(file, data, chunk(count), &done, nullptr) ? qsizetype(done) : -1;
}

qsizetype writeSome(Handle file, const char* data, qsizetype count)
{
    DWORD done = 0;
    return WriteFile(file, data, chunk(count), &done, nullptr) ? qsizetype(done) : -1;
}

// Reads at a position of its own, so that several threads can read one handle at once.
qsizetype readSomeAt(Handle file, char* data, qsizetype count, qsizetype position)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(quint64(position) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(quint64(position) >> 32);
    DWORD done = 0;
    if (ReadFile(file, data, chunk(count), &done, &at))
        return qsizetype(done);
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool seekTo(Handle file, qsizetype position)
{
    LARGE_INTEGER to{};
    to.QuadPart = position;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

bool flushToDisk(Handle file)
{
    return FlushFileBuffers(file) != 0;
}

bool closeHandle(Handle file)
{
    return CloseHandle(file) != 0;
}

QString systemMessage(int code)
{
    wchar_t* text = nullptr;
    // Language 0: the system picks the user's language.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0)
        return QStringLiteral("unknown error");
    QString message = QString::fromWCharArray(text, static_cast<qsizetype>(length));
    LocalFree(text);
    return message;
}

// FILE_RENAME_INFO in the form that FileRenameInfoEx takes (flags in place of the BOOLEAN), with
// the documented values, so that the code does not depend on the Windows version that the SDK
// headers are set to target.
struct RenameInfoEx
{
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    WCHAR fileName[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
const auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// MoveFileExW answers access denied when it would replace a file that another program holds open
// with delete sharing (indexers and virus scanners do); a rename with POSIX semantics replaces it.
std::optional<FileError> renameThroughHandle(const NativePath& from, const NativePath& to)
{
    const HANDLE file = CreateFileW(from.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileError::system(lastError());
    const auto nameBytes = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    const auto infoBytes =
        static_cast<DWORD>(offsetof(RenameInfoEx, fileName) + nameBytes + sizeof(wchar_t));
    // operator new's alignment suits the structure; the name runs on past its declared length.
    std::vector<std::byte> storage(std::max<std::size_t>(infoBytes, sizeof(RenameInfoEx)));
    auto* info = reinterpret_cast<RenameInfoEx*>(storage.data());
    info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    info->rootDirectory = nullptr;
    info->fileNameLength = nameBytes;
    std::memcpy(info->fileName, to.c_str(), nameBytes + sizeof(wchar_t));
    const bool renamed = SetFileInformationByHandle(file, kFileRenameInfoEx, info, infoBytes) != 0;
    const int error = renamed ? 0 : lastError();
    CloseHandle(file);
    if (!renamed)
        return FileError::system(error);
    return std::nullopt;
}

std::optional<FileError> renameReplacing(const NativePath& from, const NativePath& to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return std::nullopt;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return FileError::system(lastError());
    return renameThroughHandle(from, to);
}

void deleteFile(const NativePath& path)
{
    DeleteFileW(path.c_str());
}

#else

using Handle = int;
using NativePath = QByteArray;
constexpr Handle kNoHandle = -1;

int lastError()
{
    return errno;
}

NativePath toNative(const QString& path)
{
    return QFile::encodeName(path);
}

// Repeats a system call that a signal interrupted before it did anything.
template <typename Call> auto retryInterrupted(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

Handle openForReading(const NativePath& path)
{
    return retryInterrupted([&] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC); });
}

Handle createTruncated(const NativePath& path)
{
    return retryInterrupted(
        [&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
}

qsizetype reportedLength(Handle file)
{
    struct stat info = {};
    return ::fstat(file, &info) == 0 && info.st_size > 0 ? static_cast<qsizetype>(info.st_size) : 0;
}

qsizetype readSome(Handle file, char* data, qsizetype count)
{
    return retryInterrupted([&] { return ::read(file, data, static_cast<size_t>(count)); });
}

// Reads at a position of its own, so that several threads can read one descriptor at once.
qsizetype readSomeAt(Handle file, char* data, qsizetype count, qsizetype position)
{
    return retryInterrupted(
        [&] { return ::pread(file, data, static_cast<size_t>(count), static_cast<off_t>(position)); });
}

bool seekTo(Handle file, qsizetype position)
{
    return ::lseek(file, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

qsizetype writeSome(Handle file, const char* data, qsizetype count)
{
    return retryInterrupted([&] { return ::write(file, data, static_cast<size_t>(count)); });
}

bool flushToDisk(Handle file)
{
    return retryInterrupted([&] { return ::fsync(file); }) == 0;
}

bool closeHandle(Handle file)
{
    // On Linux an interrupted close has closed the descriptor all the same; repeating it could
    // close a descriptor that another thread has opened meanwhile.
    return ::close(file) == 0 || errno == EINTR;
}

// glibc declares the GNU strerror_r, which returns the text; other systems declare the POSIX one,
// which fills the buffer and returns a status. Overloading picks whichever is there.
[[maybe_unused]] const char* strerrorText(const char* result, const char*)
{
    return result;
}
[[maybe_unused]] const char* strerrorText(int, const char* buffer)
{
    return buffer;
}

QString systemMessage(int code)
{
    char buffer[256] = {};
    return QString::fromLocal8Bit(strerrorText(::strerror_r(code, buffer, sizeof buffer), buffer));
}

// A rename is only durable once the folder that holds the name is flushed as well.
void syncFolderOf(const NativePath& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : path.left(std::max<qsizetype>(slash, 1));
    const int handle = retryInterrupted(
        [&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (handle == kNoHandle)
        return;
    flushToDisk(handle);
    closeHandle(handle);
}

std::optional<FileError> renameReplacing(const NativePath& from, const NativePath& to)
{
    if (::rename(from.constData(), to.constData()) != 0)
        return FileError::system(errno);
    syncFolderOf(to);
    return std::nullopt;
}

void deleteFile(const NativePath& path)
{
    ::unlink(path.constData());
}

#endif

// A path holding U+0000 would be cut short at that character by the system and name another file.
std::optional<NativePath> nativePath(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    return toNative(path);
}

QString withoutTrailingSpace(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Closes a handle that was only read from, where a failing close loses nothing.
class ReadHandle final
{
public:
    explicit ReadHandle(Handle handle) : m_handle(handle) {}
    ~ReadHandle() { closeHandle(m_handle); }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;

private:
    Handle m_handle;
};

// Reading a large file is bound as much by the system handing out the buffer's pages and copying
// into them as by the disk; with the file in the system's cache, several threads each filling a
// range of the buffer go several times faster. Below this many bytes per thread, starting one
// costs more than it saves.
constexpr qsizetype BYTES_PER_READ_THREAD = qsizetype(64) << 20;
constexpr qsizetype MOST_READ_THREADS = 4;
// Each read asks for at most this much. One read of a whole range keeps the system busy faulting in
// hundreds of megabytes in one call, during which the UI thread was measured to stall for up to
// 60 ms; reads of this size leave it running within a few milliseconds, at little cost in speed.
constexpr qsizetype READ_PIECE = qsizetype(8) << 20;

// Fills `buffer` from the start of the file, cut into equal ranges that threads read side by
// side. Gives the error code of a failed read; or 0, and in `complete` whether every range was
// filled (not so when the file has become shorter).
int readInParallel(Handle file, QByteArray& buffer, bool& complete)
{
    const qsizetype total = buffer.size();
    const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype parts =
        std::clamp<qsizetype>(total / BYTES_PER_READ_THREAD, 1, std::min(cores, MOST_READ_THREADS));
    std::vector<int> errors(size_t(parts), 0);
    std::vector<char> filled(size_t(parts), 0);
    char* data = buffer.data();
    const auto readRange = [&](qsizetype part) {
        qsizetype at = total * part / parts;
        const qsizetype end = total * (part + 1) / parts;
        while (at < end) {
            const qsizetype got = readSomeAt(file, data + at, std::min(end - at, READ_PIECE), at);
            if (got < 0) {
                errors[size_t(part)] = lastError();
                return;
            }
            if (got == 0)
                return;
            at += got;
        }
        filled[size_t(part)] = 1;
    };
    std::vector<std::thread> helpers;
    for (qsizetype part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(readRange, part);
        } catch (const std::system_error&) {
            // No thread to be had: this one reads that range too.
            readRange(part);
        }
    }
    readRange(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (const int error : errors) {
        if (error != 0)
            return error;
    }
    complete = std::all_of(filled.begin(), filled.end(), [](char done) { return done != 0; });
    return 0;
}

} // namespace

QString FileError::description() const
{
    switch (m_kind) {
    case Kind::System:
        return withoutTrailingSpace(systemMessage(m_code)) +
               QStringLiteral(" (os error %1)").arg(m_code);
    case Kind::WriteZero:
        return QStringLiteral("failed to write whole buffer");
    case Kind::NulInPath:
        break;
    }
    return QStringLiteral("file name contained an unexpected NUL byte");
}

std::variant<QByteArray, FileError> readWholeFile(const QString& path)
{
    const std::optional<NativePath> native = nativePath(path);
    if (!native)
        return FileError::of(FileError::Kind::NulInPath);
    const Handle file = openForReading(*native);
    if (file == kNoHandle)
        return FileError::system(lastError());
    const ReadHandle guard(file);

    QByteArray buffer(reportedLength(file), Qt::Uninitialized);
    qsizetype filled = 0;
    if (buffer.size() >= 2 * BYTES_PER_READ_THREAD) {
        bool complete = false;
        if (const int error = readInParallel(file, buffer, complete))
            return FileError::system(error);
        // A file that became shorter meanwhile is read again from the start, one read after
        // another; the rest goes on from the end of what was read.
        filled = complete ? buffer.size() : 0;
        if (!seekTo(file, filled))
            return FileError::system(lastError());
    }
    for (;;) {
        if (filled < buffer.size()) {
            const qsizetype got = readSome(file, buffer.data() + filled, buffer.size() - filled);
            if (got < 0)
                return FileError::system(lastError());
            if (got == 0)
                break;
            filled += got;
            continue;
        }
        // The buffer holds as much as the file system reported. A small probe tells the end of
        // the file from a file that is longer: one that grew, or one whose length is not known
        // in advance (as under /proc).
        char probe[4096];
        const qsizetype got = readSome(file, probe, qsizetype(sizeof probe));
        if (got < 0)
            return FileError::system(lastError());
        if (got == 0)
            break;
        buffer.resize(std::max(2 * buffer.size(), filled + qsizetype(sizeof probe)));
        std::memcpy(buffer.data() + filled, probe, static_cast<size_t>(got));
        filled += got;
    }
    buffer.resize(filled);
    return buffer;
}

std::optional<FileError> writeWholeFile(const QString& path, const QList<QByteArray>& parts)
{
    const std::optional<NativePath> native = nativePath(path);
    if (!native)
        return FileError::of(FileError::Kind::NulInPath);
    const Handle file = createTruncated(*native);
    if (file == kNoHandle)
        return FileError::system(lastError());

    std::optional<FileError> error;
    for (const QByteArray& part : parts) {
        const char* next = part.constData();
        qsizetype left = part.size();
        while (left > 0 && !error) {
            const qsizetype written = writeSome(file, next, left);
            if (written < 0) {
                error = FileError::system(lastError());
            } else if (written == 0) {
                error = FileError::of(FileError::Kind::WriteZero);
            } else {
                next += written;
                left -= written;
            }
        }
    }
    // Unflushed, a power cut soon after the rename could leave an empty or partial file where the
    // complete old one was.
    if (!error && !flushToDisk(file))
        error = FileError::system(lastError());
    // Some file systems report a failed write-back only when the file is closed.
    if (!closeHandle(file) && !error)
        error = FileError::system(lastError());
    return error;
}

std::optional<FileError> replaceFile(const QString& from, const QString& to)
{
    const std::optional<NativePath> nativeFrom = nativePath(from);
    const std::optional<NativePath> nativeTo = nativePath(to);
    if (!nativeFrom || !nativeTo)
        return FileError::of(FileError::Kind::NulInPath);
    return renameReplacing(*nativeFrom, *nativeTo);
}

void removeFile(const QString& path)
{
    if (const std::optional<NativePath> native = nativePath(path))
        deleteFile(*native);
}
