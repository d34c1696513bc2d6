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

#include "player/capture/capture.h"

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

// The environment variable naming the process id of the capture a process works for.
inline constexpr char kCaptureParentVariable[] = "QUORIN_CAPTURE_PARENT";

// In a process of a capture shared among processes (kCaptureParentVariable set): the process
// ends when its parent does (by SIGKILL: SDL turns SIGTERM into a quit request, which a process
// waiting for a file would never see), and at once when the parent is gone already.
void FollowCaptureParent();

// The bytes "MemAvailable:" gives in the text of /proc/meminfo; -1 when it gives none.
int64_t ParseMemAvailable(const std::string& meminfo);
// How many of `jobs` processes of `perProcess` bytes each fit in `available` bytes: at least 1.
int32_t JobsThatFit(int32_t jobs, int64_t available, int64_t perProcess);
// `jobs` lowered so that the processes of a capture with `settings` fit in the memory available
// now, said on stderr when lowered (or when even one may not fit).
int32_t JobsForMemory(int32_t jobs, const TCaptureSettings& settings);

// The frames of a range from `first` to `last` whose files are in `folder`, counted on from
// `known` frames that are: a capture writes its frames in order, each whole.
int64_t FramesOnDisk(const std::filesystem::path& folder, int64_t first, int64_t last,
                     int64_t known);

// Captures frames settings.firstFrame to `lastFrame` with `jobs` processes of `program` (this
// player) in the working directory (the demo's), into `folder` as FrameCapture::Prepare made it
// ready (the processes work under its lock), with `ffmpeg` (empty: no video). Reports as a
// capture does and returns its exit code (capture.h).
int RunCaptureJobs(const std::string& program, const TCaptureSettings& settings, int64_t lastFrame,
                   int32_t jobs, const TCaptureFolder& folder, const std::string& ffmpeg);
