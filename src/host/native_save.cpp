#include "host/native_file.h"
#include "host/native_io.h"
#include "host/native_stamp.h"
#include "project/mapped_file.h"

#include <QRandomGenerator>

#include <algorithm>
#include <string>
#include <variant>

#ifdef _WIN32
#include <cstddef>
#include <cstring>
#include <vector>
#else
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A temporary file is named "<prefix>.<RANDOM_LENGTH random letters or digits>.tmp", the prefix
// being the target's name cut so that the whole stays within the longest name that common file
// systems take. A later save of the same target knows its leftovers by that form.
constexpr qsizetype RANDOM_LENGTH = 8;
constexpr qsizetype LONGEST_NAME = 255;
constexpr qsizetype TEMPORARY_TAIL = 1 + RANDOM_LENGTH + 4;
constexpr char RANDOM_LETTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// Names already taken are drawn again; this many taken in a row means something else is wrong.
constexpr int MOST_NAME_ATTEMPTS = 100;

// Name is std::string or std::wstring, as the system spells a file's name.
template <typename Name> Name temporaryPrefix(const Name& targetName)
{
    return targetName.substr(0, size_t(LONGEST_NAME - TEMPORARY_TAIL));
}

template <typename Name> Name temporaryName(const Name& prefix)
{
    Name name = prefix;
    name.push_back('.');
    for (qsizetype i = 0; i < RANDOM_LENGTH; ++i) {
        const int pick = QRandomGenerator::system()->bounded(int(sizeof RANDOM_LETTERS) - 1);
        name.push_back(RANDOM_LETTERS[pick]);
    }
    name.append({'.', 't', 'm', 'p'});
    return name;
}

template <typename Name> bool isTemporaryOf(const Name& name, const Name& prefix)
{
    if (name.size() != prefix.size() + size_t(TEMPORARY_TAIL) ||
        name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '.')
        return false;
    const auto random = name.begin() + qsizetype(prefix.size()) + 1;
    const bool randomPart = std::all_of(random, random + RANDOM_LENGTH, [](auto c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
    return randomPart && name.compare(name.size() - 4, 4, Name{'.', 't', 'm', 'p'}) == 0;
}

std::optional<FileError> writeParts(NativeHandle file, const QList<QByteArray>& parts)
{
    for (const QByteArray& part : parts) {
        const int error = writeAll(file, part.constData(), part.size());
        if (error == -1)
            return FileError::of(FileError::Kind::WriteZero);
        if (error != 0)
            return FileError::system(error);
    }
    // Unflushed, a power cut soon after the rename could leave an empty or partial file where the
    // complete old one was.
    if (!flushToDisk(file))
        return FileError::system(lastSystemError());
    // Asked after the writes: bytes lost while they were written may have been written as zeros or
    // as the other program's, and the old file is kept instead.
    if (!mappedBytesIntact(parts))
        return FileError::of(FileError::Kind::BytesLost);
    return std::nullopt;
}

#ifdef _WIN32

// The attributes a saved file takes over from the one it replaces.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Target
{
    NativePath folder;
    std::wstring name;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
};

std::variant<Target, FileError> splitPath(const NativePath& path, DWORD attributes)
{
    const size_t slash = path.find_last_of(L"\\/");
    Target target;
    target.folder = slash == NativePath::npos ? NativePath(L".") : path.substr(0, slash);
    target.name = slash == NativePath::npos ? path : path.substr(slash + 1);
    target.attributes = attributes;
    if (target.name.empty() || target.name == L"." || target.name == L"..")
        return FileError::system(ERROR_ACCESS_DENIED);
    return target;
}

// An existing file is found through every link to its final path, which the save replaces; a path
// that names nothing yet is created where it is.
std::variant<Target, FileError> resolveTarget(const NativePath& path)
{
    const HANDLE file = CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const int error = lastSystemError();
        if (error == ERROR_FILE_NOT_FOUND)
            return splitPath(path, FILE_ATTRIBUTE_NORMAL);
        return FileError::system(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    std::wstring finalPath(MAX_PATH, L'\0');
    DWORD length = known ? GetFinalPathNameByHandleW(file, finalPath.data(),
                                                     static_cast<DWORD>(finalPath.size()), flags)
                         : 0;
    // Too small a buffer gives the length it needs, the terminating NUL counted.
    if (length >= finalPath.size()) {
        finalPath.resize(length);
        length = GetFinalPathNameByHandleW(file, finalPath.data(), length, flags);
    }
    const bool found = length != 0 && length < finalPath.size();
    finalPath.resize(found ? length : 0);
    const int error = found ? 0 : lastSystemError();
    CloseHandle(file);
    if (!found)
        return FileError::system(error);
    // A folder cannot be replaced by a file; MoveFileExW would say the same after the writing.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileError::system(ERROR_ACCESS_DENIED);
    const DWORD kept = info.dwFileAttributes & KEPT_ATTRIBUTES;
    return splitPath(finalPath, kept ? kept : FILE_ATTRIBUTE_NORMAL);
}

NativePath inFolder(const Target& target, const std::wstring& name)
{
    return target.folder + L"\\" + name;
}

// A save under way holds its temporary file without delete sharing, so only a file that nothing
// holds any more goes.
void removeLeftovers(const Target& target, const std::wstring& prefix)
{
    WIN32_FIND_DATAW found{};
    const NativePath pattern = inFolder(target, prefix + L".*.tmp");
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const bool plainFile =
            !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
        if (plainFile && isTemporaryOf(std::wstring(found.cFileName), prefix))
            DeleteFileW(inFolder(target, found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

struct Temporary
{
    NativePath path;
    NativeHandle file;
};

std::variant<Temporary, FileError> createTemporary(const Target& target, const std::wstring& prefix)
{
    for (int attempt = 0; attempt < MOST_NAME_ATTEMPTS; ++attempt) {
        NativePath path = inFolder(target, temporaryName(prefix));
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, target.attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return Temporary{std::move(path), file};
        const int error = lastSystemError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return FileError::system(error);
    }
    return FileError::system(ERROR_FILE_EXISTS);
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
constexpr DWORD RENAME_REPLACE_IF_EXISTS = 0x1;
constexpr DWORD RENAME_POSIX_SEMANTICS = 0x2;
const auto FILE_RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// MoveFileExW answers access denied when it would replace a file that another program holds open
// with delete sharing (indexers and virus scanners do); a rename with POSIX semantics replaces it.
std::optional<FileError> renameThroughHandle(const NativePath& from, const NativePath& to)
{
    const HANDLE file = CreateFileW(from.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileError::system(lastSystemError());
    const auto nameBytes = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    const auto infoBytes =
        static_cast<DWORD>(offsetof(RenameInfoEx, fileName) + nameBytes + sizeof(wchar_t));
    // operator new's alignment suits the structure; the name runs on past its declared length.
    std::vector<std::byte> storage(std::max<std::size_t>(infoBytes, sizeof(RenameInfoEx)));
    auto* info = reinterpret_cast<RenameInfoEx*>(storage.data());
    info->flags = RENAME_REPLACE_IF_EXISTS | RENAME_POSIX_SEMANTICS;
    info->rootDirectory = nullptr;
    info->fileNameLength = nameBytes;
    std::memcpy(info->fileName, to.c_str(), nameBytes + sizeof(wchar_t));
    const bool renamed =
        SetFileInformationByHandle(file, FILE_RENAME_INFO_EX, info, infoBytes) != 0;
    const int error = renamed ? 0 : lastSystemError();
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
        return FileError::system(lastSystemError());
    return renameThroughHandle(from, to);
}

// The handle is closed before the rename, which a file held open without delete sharing refuses.
std::variant<SaveOutcome, FileError> finishAndRename(const Temporary& temporary,
                                                     const Target& target,
                                                     std::optional<FileError> error,
                                                     const std::optional<FileStamp>& expected)
{
    SaveOutcome outcome;
    if (!error)
        outcome.written = stampOfHandle(temporary.file);
    // Some file systems report a failed write-back only when the file is closed.
    if (!closeHandle(temporary.file) && !error)
        error = FileError::system(lastSystemError());
    const NativePath path = inFolder(target, target.name);
    outcome.changed = !error && changedSince(expected, stampOfPath(path));
    if (!error && !outcome.changed)
        error = renameReplacing(temporary.path, path);
    if (error || outcome.changed)
        DeleteFileW(temporary.path.c_str());
    if (error)
        return *error;
    return outcome;
}

#else

// Linux's own bound on the links followed while resolving one path.
constexpr int MOST_LINKS = 40;

struct Target
{
    NativePath folder;
    std::string name;
    // What the path names now, when it names anything.
    std::optional<struct stat> existing;
};

NativePath inFolder(const NativePath& folder, const std::string& name)
{
    return folder.endsWith('/') ? folder + QByteArray::fromStdString(name)
                                : folder + '/' + QByteArray::fromStdString(name);
}

std::variant<Target, FileError> splitPath(const NativePath& path,
                                          const std::optional<struct stat>& existing)
{
    const qsizetype slash = path.lastIndexOf('/');
    Target target;
    target.folder = slash < 0 ? NativePath(".") : path.left(std::max<qsizetype>(slash, 1));
    target.name = path.sliced(slash + 1).toStdString();
    target.existing = existing;
    // "dir/", "dir/." and "dir/.." name a folder, not a file in it.
    if (target.name.empty() || target.name == "." || target.name == ".." ||
        (existing && S_ISDIR(existing->st_mode)))
        return FileError::system(EISDIR);
    return target;
}

// Follows a symbolic link at the path, and one at its target, and so on, to the file the links
// lead to: that file is replaced and the links stay. A link that leads nowhere gives the path of
// the file it names, which the save creates. A link's relative target counts from the link's
// folder.
std::variant<Target, FileError> resolveTarget(NativePath path)
{
    for (int followed = 0;; ++followed) {
        struct stat info = {};
        if (::lstat(path.constData(), &info) != 0) {
            if (errno == ENOENT)
                return splitPath(path, std::nullopt);
            return FileError::system(errno);
        }
        if (!S_ISLNK(info.st_mode))
            return splitPath(path, info);
        if (followed == MOST_LINKS)
            return FileError::system(ELOOP);
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), link, sizeof link);
        if (length < 0)
            return FileError::system(errno);
        if (size_t(length) == sizeof link)
            return FileError::system(ENAMETOOLONG);
        const NativePath to(link, length);
        if (to.startsWith('/')) {
            path = to;
        } else {
            const qsizetype slash = path.lastIndexOf('/');
            const NativePath folder =
                slash < 0 ? NativePath(".") : path.left(std::max<qsizetype>(slash, 1));
            path = inFolder(folder, to.toStdString());
        }
    }
}

// A save under way holds a lock on its temporary file, which a killed one has lost: only a
// regular file of the temporary name that nobody holds goes, and never what a link leads to.
void removeLeftovers(const Target& target, const std::string& prefix)
{
    DIR* const listing = ::opendir(target.folder.constData());
    if (!listing)
        return;
    const int folder = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryOf(std::string(entry->d_name), prefix))
            continue;
        const int file = retryInterrupted([&] {
            return ::openat(folder, entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (file == NO_NATIVE_HANDLE)
            continue;
        struct stat info = {};
        if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(file, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, entry->d_name, 0);
        closeHandle(file);
    }
    ::closedir(listing);
}

struct Temporary
{
    NativePath path;
    NativeHandle file;
};

// Created exclusively and never through a link, so that nothing placed at the name beforehand is
// written to. A new file takes the usual permissions (0666 less the umask, or a default ACL); a
// file that replaces another starts private and takes the other's bits once it is written.
std::variant<Temporary, FileError> createTemporary(const Target& target, const std::string& prefix)
{
    const mode_t mode = target.existing ? 0600 : 0666;
    for (int attempt = 0; attempt < MOST_NAME_ATTEMPTS; ++attempt) {
        NativePath path = inFolder(target.folder, temporaryName(prefix));
        const int file = retryInterrupted([&] {
            return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode);
        });
        if (file != NO_NATIVE_HANDLE) {
            // Marks the file as in use, so that another save of the same target leaves it alone.
            ::flock(file, LOCK_EX | LOCK_NB);
            return Temporary{std::move(path), file};
        }
        if (errno != EEXIST)
            return FileError::system(errno);
    }
    return FileError::system(EEXIST);
}

// Owner and group first: a change of owner clears the set-user-ID and set-group-ID bits.
std::optional<FileError> keepOwnerAndMode(NativeHandle file, const struct stat& existing)
{
    if (::fchown(file, existing.st_uid, existing.st_gid) != 0 && errno == EPERM) {
        // The owner is not this user's to give; the group may still be one the user belongs to.
        [[maybe_unused]] const int groupOnly =
            ::fchown(file, static_cast<uid_t>(-1), existing.st_gid);
    }
    if (::fchmod(file, existing.st_mode & 07777) != 0)
        return FileError::system(errno);
    return std::nullopt;
}

// A rename is only durable once the folder that holds the name is flushed as well.
void syncFolder(const NativePath& folder)
{
    const int handle = retryInterrupted(
        [&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (handle == NO_NATIVE_HANDLE)
        return;
    flushToDisk(handle);
    closeHandle(handle);
}

std::variant<SaveOutcome, FileError> finishAndRename(const Temporary& temporary,
                                                     const Target& target,
                                                     std::optional<FileError> error,
                                                     const std::optional<FileStamp>& expected)
{
    if (!error && target.existing)
        error = keepOwnerAndMode(temporary.file, *target.existing);
    SaveOutcome outcome;
    if (!error)
        outcome.written = stampOfHandle(temporary.file);
    // A second descriptor keeps the lock from the close until the rename.
    const int lockKeeper = ::fcntl(temporary.file, F_DUPFD_CLOEXEC, 0);
    // Some file systems report a failed write-back only when the file is closed.
    if (!closeHandle(temporary.file) && !error)
        error = FileError::system(errno);
    const NativePath path = inFolder(target.folder, target.name);
    // Looked at as late as can be, so that another program's save in the time this one took to
    // write is seen; the rename follows at once.
    outcome.changed = !error && changedSince(expected, stampOfPath(path));
    if (!error && !outcome.changed && ::rename(temporary.path.constData(), path.constData()) != 0)
        error = FileError::system(errno);
    if (error || outcome.changed)
        ::unlink(temporary.path.constData());
    else
        syncFolder(target.folder);
    if (lockKeeper != NO_NATIVE_HANDLE)
        closeHandle(lockKeeper);
    if (error)
        return *error;
    return outcome;
}

#endif

// The same steps on every system: find the file that links lead to, clear what killed saves of it
// left, write a new temporary file beside it and put that in its place.
std::variant<SaveOutcome, FileError> saveTo(const NativePath& path, const QList<QByteArray>& parts,
                                            const std::optional<FileStamp>& expected)
{
    std::variant<Target, FileError> resolved = resolveTarget(path);
    if (const auto* error = std::get_if<FileError>(&resolved))
        return *error;
    const Target& target = std::get<Target>(resolved);
    const auto prefix = temporaryPrefix(target.name);
    removeLeftovers(target, prefix);
    std::variant<Temporary, FileError> created = createTemporary(target, prefix);
    if (const auto* error = std::get_if<FileError>(&created))
        return *error;
    const Temporary& temporary = std::get<Temporary>(created);
    return finishAndRename(temporary, target, writeParts(temporary.file, parts), expected);
}

} // namespace

std::optional<FileError> saveWholeFile(const QString& path, const QList<QByteArray>& parts)
{
    auto result = saveFileUnlessChanged(path, parts, std::nullopt);
    if (const auto* error = std::get_if<FileError>(&result))
        return *error;
    return std::nullopt;
}

std::variant<SaveOutcome, FileError> saveFileUnlessChanged(const QString& path,
                                                           const QList<QByteArray>& parts,
                                                           const std::optional<FileStamp>& expected)
{
    const std::optional<NativePath> native = nativePath(path);
    if (!native)
        return FileError::of(FileError::Kind::NulInPath);
    return saveTo(*native, parts, expected);
}
