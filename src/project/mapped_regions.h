// Where project files are mapped, kept so that a bus error handler can read it: a bus error inside
// one of these ranges (its file was cut short under the mapping before the program could copy its
// bytes, as when the program was stopped past the system's lease time) puts zero pages over the
// whole range and marks it lost, instead of ending the program. One process-wide table; ranges are
// added and removed by the mapping table under its lock, read by any thread and by the handler.
#pragma once

#include <QtGlobal>

// Installs the bus error handler, which wakes the mapping table through `wakeFd` when it has put
// zeros over a range. Once, before any range is added; false when the handler cannot be installed.
bool guardMappedRegions(int wakeFd);

// Adds the page-aligned range [begin, begin + length), not lost; its slot, or -1 when every slot
// is taken.
int addMappedRegion(char* begin, qsizetype length);
// Frees the slot; before the range is unmapped.
void removeMappedRegion(int slot);

// The slot of the range that holds `at`, or -1. Never waits.
int mappedRegionAt(const char* at);
// Whether the range's bytes were lost: a bus error hit it or the mapping table marked it.
bool mappedRegionLost(int slot);
void markMappedRegionLost(int slot);

// Puts zero pages over the page-aligned range in one step that no reader sees half done; false
// when the system refuses. Safe in a signal handler.
bool zeroMappedPages(char* begin, qsizetype length);
