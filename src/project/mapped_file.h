// Project files mapped read-only instead of read into memory, so that the system's page cache holds
// an open board's image bytes and may drop them. One process-wide table of mappings; files are
// mapped on any thread, another program's write is answered on a thread of the table's own.
//
// A mapping is shared like any QByteArray: every copy and every slice counts, and the mapping
// goes away once the table holds the last reference. While the file is mapped the program holds a
// read lease on it; before another program may open it for writing or truncate it, the bytes are
// copied to memory the program owns and put at the very same addresses, so no copy of them ever
// sees the file change. Where that could not be done (no room for the copy, or the program did not
// answer within the system's lease time, being stopped), the bytes are lost: zeros take their
// place, never bus errors, and the table knows it, so that no save writes them.
#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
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

// Whether `bytes` lie in a mapped file whose bytes the program no longer holds, as far as the table
// knows now. Never waits; any thread.
bool mappedBytesLost(const QByteArray& bytes);

// Makes sure of every mapped file that one of `parts` lies in: one still read from the file itself
// whose lease is being broken or is gone is copied now, or found lost. True when no part's bytes
// are lost. May wait for a copy under way, so not on the UI thread; a save asks it after writing
// and before putting its file in place.
bool mappedBytesIntact(const QList<QByteArray>& parts);

// Calls `listener` whenever the bytes of a mapped file are found lost, on the thread that found it
// (the table's own, or one asking mappedBytesIntact); it must return quickly. The id removes it.
quint64 addMappingLossListener(std::function<void()> listener);
// Once it returns, the listener is not running and is never called again.
void removeMappingLossListener(quint64 id);
