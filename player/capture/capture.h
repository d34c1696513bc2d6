// Capture of a run to PNG frames at a fixed frame rate, and to an MP4 with the soundtrack when
// ffmpeg is installed.
//
// The capture owns the demo's clock: frame i is rendered at exactly i * 1000 / fps ms after
// the start (integer milliseconds, no drift), whatever the real time is. A frame is thus a
// function of the demo, its number and the picture's size, and a range of frames can be
// captured on its own (--frames) with the same names and pictures as in a whole capture. One
// thing carries over from frame to frame in the plug-ins (the cube field turns by the speed the
// frame before set), so a range starting at frame A > 0 first renders frame A - 1 unwritten;
// when a plug-in said its pictures depend on every frame before (QuorinHost.needs_history:
// feedback, the last frame), it renders frames 0 to A - 1 unwritten. The frame's index that
// plug-ins see is its number in the capture.
//
// Frames are read back on the render thread and handed to a pipeline (frame_pipeline.h): PNG
// encoding on worker threads, overlapped with the rendering of the next frames, and one writer
// that writes each frame under a temporary name and renames it, in order, and feeds the same
// pixels to ffmpeg (capture_video.h).
//
// A capture process can tell a parent how it goes (capture_jobs.h): with the file descriptor
// named by QUORIN_CAPTURE_STATUS_FD it writes lines "frames N" (N frames written so far) and, at
// the end, "end L" when it learnt that the demo's last frame is L; it then shows no progress of
// its own.
#pragma once

#include "player/capture/capture_folder.h"
#include "player/capture/capture_video.h"
#include "player/capture/frame_pipeline.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The environment variable naming a capture's status descriptor.
inline constexpr char kCaptureStatusVariable[] = "QUORIN_CAPTURE_STATUS_FD";
// Exit code of a capture that could not write a frame or its video (EX_IOERR of sysexits.h).
inline constexpr int kWriteFailedExitCode = 74;
// Exit code of a capture whose picture size the video encoder or OpenGL cannot take (EX_USAGE).
inline constexpr int kSizeRefusedExitCode = 64;
// Exit code of a capture that captured nothing (no window, or a range past the demo's end).
inline constexpr int kNothingCapturedExitCode = 1;
// Exit code of a capture shared among processes when one of them could not be started or
// waited for (EX_OSERR of sysexits.h): nothing failed to be written, the system refused.
inline constexpr int kCannotStartExitCode = 71;

struct TCaptureSettings {
    std::filesystem::path folder; // absolute
    int32_t fps = 0;
    int32_t startMs = 0;    // the time of frame 0
    int32_t durationMs = 0; // 0: no limit
    int32_t width = 800;    // the picture, in pixels
    int32_t height = 600;
    // Frames to capture; a range (--frames) writes a part video instead of demo.mp4.
    int64_t firstFrame = 0;
    int64_t lastFrame = -1; // -1: until Exit, the duration or the end of the music
    bool range = false;
    bool png = true;
    bool video = true;
    int32_t samples = 4; // multisampling, passed on to the processes of a shared capture
    int statusFd = -1;   // -1: none
};

// Length of the music file in ms, or -1 when it cannot be told, with `why` saying so (no file,
// not a file SDL_mixer can play). Opens the audio output for the question when it is not open;
// a tracker module's length comes from the module library.
int64_t MusicLengthMs(const char* fileName, std::string& why);

// The music file to add to a video: the demo's (music.mp3, music.ogg, ..., music.it, as it
// plays) when it can be played; else empty, and said
// on stderr when there is such a file (the video is then silent).
std::filesystem::path MusicForVideo();

// The number of the first frame at or after `ms` from frame 0 at `fps`: the frames before it
// are the ones that start before `ms`.
int64_t FramesBefore(int64_t ms, int32_t fps);

// Frames on their way through a capture's pipeline at once, for pictures of `frameBytes` and
// `workers` encoder threads: room for every worker to encode while the writer writes and the
// next frame is read back, but no more than about half a gigabyte of pixels (4 frames of
// 3840 x 2160, 1 of 16384 x 16384).
int32_t FramesOnTheWay(size_t frameBytes, int32_t workers);

// About the most memory (bytes) one capture process of `settings` takes, from what captures
// measured with a software renderer: a fixed part, the picture and its depth, the frames on their
// way and, with a video, the encoder's frames.
int64_t CaptureProcessBytes(const TCaptureSettings& settings);

class FrameCapture {
public:
    explicit FrameCapture(TCaptureSettings settings);
    ~FrameCapture();

    // Before anything is written or removed: finds ffmpeg, and refuses a picture size that the
    // video encoder or this OpenGL cannot take. Returns 0, or the exit code to end with after
    // reporting why (kSizeRefusedExitCode, kNothingCapturedExitCode).
    int Check();
    // Makes the folder, locks it and removes what an earlier capture left there that this one
    // replaces (said on stderr). Returns 0, or the exit code to end with after reporting why
    // (TCaptureFolder::Open's).
    int Prepare();

    // The folder, once prepared: the processes of a shared capture use its lock.
    const TCaptureFolder& Folder() const { return folder_; }
    // The ffmpeg that makes the video; empty: no video.
    const std::string& Ffmpeg() const { return ffmpeg_; }

    // The demo's tick counter during the capture: ms of the frame being rendered.
    uint32_t Ticks() const;
    // The number of the frame being rendered (written or not).
    int64_t FrameNumber() const { return frame_; }
    // Before every frame, with the demo's Exit request: false when no more frames are wanted
    // (the range, the duration or the music is used up). The music's length is read from the
    // working directory the first time; the audio output must be open by then.
    bool BeforeFrame(bool exitRequested);
    // After every frame, with the picture in the framebuffer being drawn to: reads it back and
    // hands it on. False when writing has failed, which ends the capture.
    bool AfterFrame();
    // Waits for every frame to be written, makes the video and reports. Returns the exit code:
    // 0; kWriteFailedExitCode when a frame or the video could not be written;
    // kNothingCapturedExitCode when no frame was captured.
    int Finish();

private:
    int64_t ElapsedMs(int64_t frame) const;
    // True when frame `index` is past what is wanted (range, duration, music).
    bool Past(int64_t index) const;
    void ReadBack(std::vector<uint8_t>& pixels) const;
    bool StartWriting();
    bool CommitFrame(const TPipelineFrame& frame, std::string& error);
    void ShowProgress(bool force);
    void SendStatus(const std::string& line) const;
    int FinishVideo(int64_t written);

    TCaptureSettings settings_;
    TCaptureFolder folder_;
    int inheritedLock_ = -1;     // the parent capture's lock, or -1
    std::string ffmpeg_;         // empty: no video
    int64_t frame_ = 0;          // the frame being rendered, or the next one
    bool started_ = false;       // the first frame has begun
    bool warmUp_ = false;        // the frame being rendered is the unwritten one before a range
    int64_t rendered_ = 0;       // frames of the range rendered and handed on
    int64_t demoLast_ = -1;      // the demo's last frame, once known
    int64_t musicEndMs_ = -1;    // -1: unknown, no limit
    double startSeconds_ = 0.0;  // steady clock at the first frame
    double lastProgress_ = -1.0; // steady clock at the last progress line
    std::unique_ptr<TFramePipeline> pipeline_;
    TVideoStream video_;
    std::filesystem::path videoFile_; // what video_ writes
    bool videoFailed_ = false;        // written by the writer thread until the pipeline ends
    std::string videoError_;
    std::vector<uint8_t> scratch_; // read-back of a capture that writes nothing
};
