// Copies of a mapped project file's bytes and what deciding on them needs, read with plain system
// calls: they run on the mapping table's own thread, where any QObject (a QFile) would make Qt keep
// data for a thread that never ends. Reads go through the file's descriptor, never through the
// mapping, which a file cut short turns into bus errors.
#pragma once

#include <QtGlobal>

// The memory the program could still take without pressing on the system, from /proc/meminfo.
qint64 availableMemory();
// How long another program's open for writing waits for a lease holder, in seconds; 0 when unknown.
qint64 leaseBreakSeconds();
// Reads `size` bytes from position 0 of `fd` into `target`; false when the file ends sooner or a
// read fails.
bool readWhole(int fd, char* target, qsizetype size);
// Copies `size` bytes from position 0 of `from` into the empty file `to`; false unless every byte
// was read and written and `to` is then exactly `size` bytes long.
bool copyToFile(int from, int to, qsizetype size);
