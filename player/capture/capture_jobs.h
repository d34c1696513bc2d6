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
#include "player/capture/capture_plan.h" // the last frame, the ranges and the processes' number

#include <cstdint>
#include <filesystem>
#include <string>

// The environment variable naming the process id of the capture a process works for.
inline constexpr char kCaptureParentVariable[] = "QUORIN_CAPTURE_PARENT";

// In a process of a capture shared among processes (kCaptureParentVariable set): the process
// ends when its parent does (by SIGKILL: SDL turns SIGTERM into a quit request, which a process
// waiting for a file would never see), and at once when the parent is gone already.
void FollowCaptureParent();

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
