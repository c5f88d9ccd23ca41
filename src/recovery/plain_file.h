// Reading files that the recovery folder or a recovery record names: any program of the user may
// have put a link, a device or a pipe there, so only regular files are read, never past the size
// they had when opened. A handle owned by its caller; the recovery worker thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class PlainFile final
{
public:
    // Whether the last part of the path may be a symbolic link (to a regular file).
    enum class Links { Refused, Followed };

    // Opens a regular file for reading without waiting on it (a pipe would block the open).
    // Empty when the path names anything else or cannot be opened.
    static std::optional<PlainFile> open(const QString& path, Links links);

    PlainFile(PlainFile&& other) noexcept;
    PlainFile& operator=(PlainFile&& other) noexcept;
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;
    ~PlainFile();

    // The size when it was opened.
    qint64 size() const { return m_size; }
    // What tells this version of the file from another, as fileIdentity() gives it; taken when it
    // was opened, or again by refresh().
    const QByteArray& identity() const { return m_identity; }
    void refresh();
    // Reads `length` bytes at `offset` into `out`; false when the file holds fewer.
    bool readAt(qint64 offset, char* out, qint64 length) const;

private:
    explicit PlainFile(int handle) : m_handle(handle) {}

    int m_handle = -1;
    qint64 m_size = 0;
    QByteArray m_identity;
};

// The whole of a regular file (never a link) of at most `limit` bytes; empty when it is not one.
std::optional<QByteArray> readPlainFile(const QString& path, qint64 limit);

// How many bytes a regular file (never a link) holds; empty when the path names no such file.
std::optional<qint64> plainFileSize(const QString& path);

// Whether the path names nothing, or a regular file (never a link) of at most `limit` bytes: what a
// lock file of this program is, and all that may be read as one.
bool absentOrPlain(const QString& path, qint64 limit);
