// Project files mapped read-only instead of read into memory, so that the system's page cache holds
// an open board's image bytes and may drop them. One process-wide table of mappings; files are
// mapped on any thread, another program's write is answered on a thread of the table's own.
//
// A mapping is shared like any QByteArray: every copy and every slice counts, and the mapping
// goes away once the table holds the last reference. While the file is mapped the program holds a
// read lease on it; before another program may open it for writing or truncate it, the bytes are
// copied to memory the program owns and put at the very same addresses, so no copy of them ever
// sees the file change.
#pragma once

#include <QByteArray>

#include <optional>

// The whole file at `nativePath` (the name's bytes as the system takes them) as a read-only
// mapping, or nothing when it cannot be mapped soundly: the file is open for writing somewhere,
// cannot be leased by this process, is no regular file, is empty, or the system has no leases. The
// caller then reads the file as usual, which also reports why it could not be opened.
std::optional<QByteArray> mapProjectFile(const QByteArray& nativePath);

// Whether `bytes` lie inside a mapped file, which costs no memory of the program's own.
bool isMappedFile(const QByteArray& bytes);

// Unmaps the files that nothing but the table uses any more; the table's thread does this on its
// own about once a second.
void releaseUnusedMappings();
