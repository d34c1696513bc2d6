// The plan of a capture shared among processes (--jobs N), made before any of them starts: the
// last frame when it is known, the range of each process, and how many processes fit in the
// memory there is. capture_jobs.h runs it.
#pragma once

#include "player/capture/capture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The processors this process may run on: its affinity set, as `nproc` counts them, so that a
// capture held to some processors (taskset, a batch system's CPU set) starts as many processes
// as it has processors and no more. At least 1.
int32_t UsableProcessors();

// Frames `first` to `last` in `jobs` ranges in order, as equal as can be (the first ones a
// frame longer); fewer when there are fewer frames than jobs.
std::vector<std::pair<int64_t, int64_t>> SplitFrames(int64_t first, int64_t last, int32_t jobs);

// The last frame a capture with `settings` can write when that is known before it runs: its
// range, its duration, the music's length; -1 when only an Exit of the demo can end it. Reads
// the music in the working directory.
int64_t KnownLastFrame(const TCaptureSettings& settings);

// The bytes "MemAvailable:" gives in the text of /proc/meminfo; -1 when it gives none.
int64_t ParseMemAvailable(const std::string& meminfo);
// How many of `jobs` processes of `perProcess` bytes each fit in `available` bytes: at least 1.
int32_t JobsThatFit(int32_t jobs, int64_t available, int64_t perProcess);
// `jobs` lowered so that the processes of a capture with `settings` fit in the memory available
// now, said on stderr when lowered (or when even one may not fit).
int32_t JobsForMemory(int32_t jobs, const TCaptureSettings& settings);
