// How many threads the program's worker pools run: the board's decoders, the tool's decodes and
// the global pool's background work. Free functions; called on any thread.
#pragma once

// The largest count OLVARENT_WORKERS may ask for: more threads than that only add stacks.
inline constexpr int MAX_WORKERS = 256;

// One per core, unless the environment variable OLVARENT_WORKERS gives a count from 1 to
// MAX_WORKERS; anything else there is ignored. Tests and benchmarks set it, so that what they
// check or measure is the same on a 2-core laptop and a 64-core workstation.
int workerCount();

// Gives the process's global thread pool workerCount() threads. Called once at start-up, before
// any work is started on that pool.
void applyWorkerCount();
