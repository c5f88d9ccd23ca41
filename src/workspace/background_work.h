// Keeps the program's own worker threads (decoding, scaling, recovery copies) from taking the
// processor from the UI thread while both want it. Free function; called on a worker thread.
#pragma once

// Lowers the calling thread's share of the processor, once per thread. Qt's LowPriority means
// nothing to Linux's normal scheduler, which weighs every thread alike, so a pan competed with the
// decoders on equal terms; a niceness of 10 leaves the thread about a tenth of the share of a
// thread that wants to run as well, and the whole processor when nothing else does. Elsewhere
// the pools' LowPriority already does this.
void yieldToInterface();

// The niceness yieldToInterface gives a thread.
inline constexpr int BACKGROUND_NICENESS = 10;
