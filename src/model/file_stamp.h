// What identifies one version of a file on disk: the device and file number it lives at, its
// length and its modification time to the nanosecond. A plain value, made by the host's file
// commands and kept by a project next to its path; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

struct FileStamp final
{
    // On Windows the volume's serial number and the file index.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    // Since 1970-01-01 UTC.
    std::int64_t modifiedNs = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    // "<device>:<inode>:<size>:<modifiedNs>" in decimal, the form the command channel and stored
    // copies carry.
    QByteArray toText() const;
    // None for anything but that form: four decimal numbers, size not negative, no other text.
    static std::optional<FileStamp> fromText(QByteArrayView text);
};

// Whether the file at a remembered stamp may have been changed by someone else: only a file that
// was known to exist and is now a different version counts. A file that is gone since holds no one
// else's work, and one never stamped has nothing to compare.
bool changedSince(const std::optional<FileStamp>& remembered, const std::optional<FileStamp>& now);
