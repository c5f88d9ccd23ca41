// Whole-file reads and writes made straight on the operating system's file API, so that a failure
// keeps the system's own error code. Stateless free functions; used on the command worker thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <variant>

// Why a file operation failed: an error code of the operating system, or a kind without one.
class FileError final
{
public:
    enum class Kind {
        System,    // code() holds errno, or GetLastError() on Windows
        WriteZero, // the system accepted no further bytes of a write
        NulInPath, // the path holds U+0000, which no file name can hold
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

// Reads the whole file into one buffer sized from the length the file system reports, reading on
// when the file turns out longer. A relative path is resolved against the current directory.
std::variant<QByteArray, FileError> readWholeFile(const QString& path);

// Creates the file or truncates it, writes the parts one after another, flushes them to stable
// storage and closes it. On failure the file is left as far as it got.
std::optional<FileError> writeWholeFile(const QString& path, const QList<QByteArray>& parts);

// Renames from onto to in one step, replacing a file at to. On POSIX systems the folder holding to
// is then flushed too (best effort), so that the new name survives a power cut.
std::optional<FileError> replaceFile(const QString& from, const QString& to);

// Deletes the file at path; whether that works is of no interest to the callers.
void removeFile(const QString& path);
