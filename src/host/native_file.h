// File reads and writes made straight on the operating system's file API, so that a failure keeps
// the system's own error code: whole files, positioned reads and new files. Free functions and one
// handle class; used on the command worker thread and on olvarent-tool's main thread.
#pragma once

#include "model/file_stamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

// Why a file operation failed: an error code of the operating system, or a kind without one.
class FileError final
{
public:
    enum class Kind {
        System,     // code() holds errno, or GetLastError() on Windows
        WriteZero,  // the system accepted no further bytes of a write
        NulInPath,  // the path holds U+0000, which no file name can hold
        NotRegular, // the path names a pipe, a device or a socket, not a file to read whole
        BytesLost,  // bytes to be written came from a mapped file whose bytes were lost
    };

    static FileError system(int code) { return FileError(Kind::System, code); }
    static FileError of(Kind kind) { return FileError(kind, 0); }

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }

    // The system's message for the code, trailing white space removed, then " (os error N)"; or a
    // short English text for a failure without a code.
    QString description() const;

    friend bool operator==(const FileError&, const FileError&) = default;

private:
    FileError(Kind kind, int code) : m_kind(kind), m_code(code) {}

    Kind m_kind;
    int m_code;
};

// Reads the whole regular file into one buffer sized from the length the file system reports,
// reading on when the file turns out longer. A folder is refused with the system's "is a
// directory" and anything else that is no regular file (a pipe, a device) at once, without
// waiting on it. A relative path is resolved against the current directory.
std::variant<QByteArray, FileError> readWholeFile(const QString& path);

// Replaces the file at path with the parts, one after another, so that a failure or a power cut at
// any moment leaves either the old content or the new one. A symbolic link at path stays a link
// and its final target gets the content (a dangling link creates its target). The parts go to a
// new temporary file beside that target with a name of its own, "<name>.<8 random>.tmp", created
// exclusively and never through a link; it gets the permission bits, owner and group of the file
// it replaces (owner and group where the system allows), or the usual ones for a new file; it is
// flushed to stable storage and renamed over the target, and the folder is flushed too. Temporary
// files of that name that an earlier save stopped midway left behind are removed first; a
// temporary file of a failed save is removed at once.
std::optional<FileError> saveWholeFile(const QString& path, const QList<QByteArray>& parts);

// What saveFileUnlessChanged did when it did not fail.
struct SaveOutcome final
{
    // The file's new version; none where the system gave no identity for it.
    std::optional<FileStamp> written;
    // Nothing was replaced: the file was no longer the expected version.
    bool changed = false;
};

// saveWholeFile, except that when `expected` is given, the file that path leads to is compared
// with it once the temporary file is complete, just before the rename: when it exists and is
// another version, the temporary file is removed, the file is left alone and the outcome says
// changed.
std::variant<SaveOutcome, FileError>
saveFileUnlessChanged(const QString& path, const QList<QByteArray>& parts,
                      const std::optional<FileStamp>& expected);

// A regular file opened for reading at positions of the caller's choosing, so that a reader can
// take a project's header and single images without the rest. Refuses what readWholeFile
// refuses. Move-only; one thread at a time.
class PositionedFile final
{
public:
    static std::variant<PositionedFile, FileError> open(const QString& path);

    PositionedFile(PositionedFile&&) noexcept;
    PositionedFile& operator=(PositionedFile&&) noexcept;
    ~PositionedFile();

    // The length the file system reported when the file was opened.
    qint64 size() const { return m_size; }
    // Up to count bytes from position on: fewer only where the file ends first. The caller
    // bounds count (by size(), which the buffer is never made larger than).
    std::variant<QByteArray, FileError> read(qint64 position, qsizetype count);
    // The same bytes added to the end of `bytes`, which grows once to hold them, so that a reader
    // that has the start of a piece holds no second copy of it. On an error, `bytes` is as it was.
    std::optional<FileError> readOnto(qint64 position, qsizetype count, QByteArray& bytes);
    // How many bytes the reads so far have given.
    qint64 bytesRead() const { return m_bytesRead; }

private:
    struct Handle;
    PositionedFile(std::unique_ptr<Handle> handle, qint64 size);

    std::unique_ptr<Handle> m_handle;
    qint64 m_size = 0;
    qint64 m_bytesRead = 0;
};

// Writes the bytes to a new file at path, created exclusively: an existing file, or a symbolic
// link even to nothing, is refused with the system's "file exists" and left as it was. A new file
// gets 0666 less the umask. A write that fails removes the file it created.
std::optional<FileError> writeNewFile(const QString& path, QByteArrayView bytes);
