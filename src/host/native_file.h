// Whole-file reads and writes made straight on the operating system's file API, so that a failure
// keeps the system's own error code. Stateless free functions; used on the command worker thread.
#pragma once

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

// A regular file open for reading at any position, by several threads at once, so that a reader
// takes only the parts of a large file it needs. Opened as readWholeFile opens a file: anything
// that is no regular file is refused at once. Move-only; closes the file when it goes.
class ReadableFile final
{
public:
    static std::variant<ReadableFile, FileError> open(const QString& path);
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) = delete;
    ~ReadableFile();

    // The file's length as the file system reported it at the open.
    qint64 size() const { return m_size; }
    // The bytes from `start` to `start + length`, never beyond the length reported at the open;
    // fewer when the file has become shorter since.
    std::variant<QByteArray, FileError> read(qint64 start, qint64 length) const;

private:
    struct Handle;
    ReadableFile(std::unique_ptr<Handle> handle, qint64 size);

    std::unique_ptr<Handle> m_handle;
    qint64 m_size = 0;
};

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
