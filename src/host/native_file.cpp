#include "host/native_file.h"

#include "host/native_io.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Handle = NativeHandle;

#ifdef _WIN32

// Opens a file to read; a pipe, a device or a console is opened and then refused by its type.
std::variant<Handle, FileError> openRegularForReading(const NativePath& path)
{
    const Handle file = CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == NO_NATIVE_HANDLE)
        return FileError::system(lastSystemError());
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return FileError::of(FileError::Kind::NotRegular);
    }
    return file;
}

qsizetype reportedLength(Handle file)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<qsizetype>(size.QuadPart)
                                                           : 0;
}

// One ReadFile moves at most a DWORD's worth of bytes; the callers loop.
DWORD chunk(qsizetype count)
{
    return static_cast<DWORD>(std::min<qsizetype>(count, qsizetype(1) << 30));
}

qsizetype readSome(Handle file, char* data, qsizetype count)
{
    DWORD done = 0;
    return ReadFile(file, data, chunk(count), &done, nullptr) ? qsizetype(done) : -1;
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

#else

// A folder gets the system's own "is a directory"; any other kind of file that is no regular one
// is refused by kind.
std::optional<FileError> refusalOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return FileError::system(EISDIR);
    if (!S_ISREG(info.st_mode))
        return FileError::of(FileError::Kind::NotRegular);
    return std::nullopt;
}

// Opening a pipe for reading waits for a writer, and opening some devices does something; the path
// is looked at first, and the open itself does not wait, so neither can happen. Whatever the path
// names by the time it is opened is looked at again through the descriptor.
std::variant<Handle, FileError> openRegularForReading(const NativePath& path)
{
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0)
        return FileError::system(errno);
    if (const std::optional<FileError> refusal = refusalOf(info))
        return *refusal;
    const Handle file = retryInterrupted(
        [&] { return ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (file == NO_NATIVE_HANDLE)
        return FileError::system(errno);
    std::optional<FileError> refusal;
    if (::fstat(file, &info) != 0)
        refusal = FileError::system(errno);
    else
        refusal = refusalOf(info);
    const int flags = refusal ? 0 : ::fcntl(file, F_GETFL);
    if (!refusal && (flags == -1 || ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK) == -1))
        refusal = FileError::system(errno);
    if (refusal) {
        closeHandle(file);
        return *refusal;
    }
    return file;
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
    return retryInterrupted([&] {
        return ::pread(file, data, static_cast<size_t>(count), static_cast<off_t>(position));
    });
}

bool seekTo(Handle file, qsizetype position)
{
    return ::lseek(file, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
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

#endif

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
                errors[size_t(part)] = lastSystemError();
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
    case Kind::NotRegular:
        return QStringLiteral("not a regular file");
    case Kind::BytesLost:
        return QStringLiteral("images were lost when another program changed the file they were "
                              "opened from");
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
    std::variant<Handle, FileError> opened = openRegularForReading(*native);
    if (const auto* error = std::get_if<FileError>(&opened))
        return *error;
    const Handle file = std::get<Handle>(opened);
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
            return FileError::system(lastSystemError());
    }
    for (;;) {
        if (filled < buffer.size()) {
            const qsizetype got = readSome(file, buffer.data() + filled, buffer.size() - filled);
            if (got < 0)
                return FileError::system(lastSystemError());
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
            return FileError::system(lastSystemError());
        if (got == 0)
            break;
        buffer.resize(std::max(2 * buffer.size(), filled + qsizetype(sizeof probe)));
        std::memcpy(buffer.data() + filled, probe, static_cast<size_t>(got));
        filled += got;
    }
    buffer.resize(filled);
    return buffer;
}

struct PositionedFile::Handle
{
    explicit Handle(NativeHandle opened) : native(opened) {}
    ~Handle() { closeHandle(native); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    NativeHandle native;
};

PositionedFile::PositionedFile(std::unique_ptr<Handle> handle, qint64 size)
    : m_handle(std::move(handle)), m_size(size)
{}

PositionedFile::PositionedFile(PositionedFile&&) noexcept = default;
PositionedFile& PositionedFile::operator=(PositionedFile&&) noexcept = default;
PositionedFile::~PositionedFile() = default;

std::variant<PositionedFile, FileError> PositionedFile::open(const QString& path)
{
    const std::optional<NativePath> native = nativePath(path);
    if (!native)
        return FileError::of(FileError::Kind::NulInPath);
    std::variant<NativeHandle, FileError> opened = openRegularForReading(*native);
    if (const auto* error = std::get_if<FileError>(&opened))
        return *error;
    auto handle = std::make_unique<Handle>(std::get<NativeHandle>(opened));
    const qint64 size = reportedLength(handle->native);
    return PositionedFile(std::move(handle), size);
}

std::variant<QByteArray, FileError> PositionedFile::read(qint64 position, qsizetype count)
{
    QByteArray buffer;
    if (std::optional<FileError> error = readOnto(position, count, buffer))
        return *error;
    return buffer;
}

std::optional<FileError> PositionedFile::readOnto(qint64 position, qsizetype count,
                                                  QByteArray& bytes)
{
    const qint64 available = std::max<qint64>(0, m_size - position);
    const qsizetype start = bytes.size();
    const qsizetype wanted = qsizetype(std::min<qint64>(count, available));
    bytes.resize(start + wanted);
    qsizetype filled = 0;
    while (filled < wanted) {
        const qsizetype got =
            readSomeAt(m_handle->native, bytes.data() + start + filled,
                       std::min(wanted - filled, READ_PIECE), qsizetype(position) + filled);
        if (got < 0) {
            bytes.resize(start);
            return FileError::system(lastSystemError());
        }
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(start + filled);
    m_bytesRead += filled;
    return std::nullopt;
}

std::optional<FileError> writeNewFile(const QString& path, QByteArrayView bytes)
{
    const std::optional<NativePath> native = nativePath(path);
    if (!native)
        return FileError::of(FileError::Kind::NulInPath);
#ifdef _WIN32
    const NativeHandle file = CreateFileW(native->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    const NativeHandle file = retryInterrupted([&] {
        return ::open(native->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
    });
#endif
    if (file == NO_NATIVE_HANDLE)
        return FileError::system(lastSystemError());
    const int written = writeAll(file, bytes.data(), bytes.size());
    const int closeError = closeHandle(file) ? 0 : lastSystemError();
    if (written == 0 && closeError == 0)
        return std::nullopt;
#ifdef _WIN32
    DeleteFileW(native->c_str());
#else
    ::unlink(native->constData());
#endif
    if (written == -1)
        return FileError::of(FileError::Kind::WriteZero);
    return FileError::system(written != 0 ? written : closeError);
}
