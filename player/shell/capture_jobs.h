// A capture shared among processes (--jobs N): frames depend only on the demo, their number
// and the picture's size, so N player processes each capture a range of them side by side,
// into the same folder (every frame has its own name), each feeding its own video encoder a
// silent part; then the parts are joined, in order, and the music added, into one demo.mp4.
//
// The processes are this program again, with --frames, reporting through a status pipe
// (capture.h): frames written so far, and where the demo ends when it asks to end with Exit.
// A range whose unwritten frame before it already saw the Exit can only learn that the demo
// ended somewhere before; the earliest end any process saw is the demo's, and what a process
// wrote past it is removed, so the folder holds exactly what one process would have written.
// Their error lines are passed on, each once.
#pragma once

#include "player/shell/capture.h"

#include <cstdint>
#include <utility>
#include <vector>

// Frames `first` to `last` in `jobs` ranges in order, as equal as can be (the first ones a
// frame longer); fewer when there are fewer frames than jobs.
std::vector<std::pair<int64_t, int64_t>> SplitFrames(int64_t first, int64_t last, int32_t jobs);

// The last frame a capture with `settings` can write when that is known before it runs: its
// range, its duration, the music's length; -1 when only an Exit of the demo can end it. Reads
// the music in the working directory.
int64_t KnownLastFrame(const TCaptureSettings& settings);

// Captures frames settings.firstFrame to `lastFrame` with `jobs` processes of `program` (this
// player) in the working directory (the demo's), into the folder FrameCapture::Prepare made
// ready. Reports as a capture does and returns its exit code (capture.h).
int RunCaptureJobs(const std::string& program, const TCaptureSettings& settings, int64_t lastFrame,
                   int32_t jobs);
