// Capture of a run to PNG frames at a fixed frame rate, and to an MP4 with the soundtrack when
// ffmpeg is installed.
//
// The capture owns the demo's clock: frame i is rendered at exactly i * 1000 / fps ms after
// the start (integer milliseconds, no drift), whatever the real time is, so two captures of a
// demo whose picture depends only on the time give the same frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes an 8-bit RGB picture, rows from the top, `rgb` of width * height * 3 bytes.
bool WritePng(const std::filesystem::path& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgb);

// "frame_000042.png".
std::string FrameFileName(int64_t index);

class FrameCapture {
public:
    // `outDir` absolute; times in ms; `durationMs` 0 for no limit.
    FrameCapture(std::filesystem::path outDir, int32_t fps, int32_t startMs, int32_t durationMs);

    // Creates the output folder. False with `error` set when it cannot be made.
    bool Prepare(std::string& error);

    // The demo's tick counter during the capture: ms of the frame being rendered.
    uint32_t Ticks() const;
    // Before every frame: false once the duration or the music is used up. The music's length
    // is read from `musicFile` (working directory) the first time; the audio system must be
    // open by then for SDL_mixer to read it.
    bool BeforeFrame();
    // After every frame, with the picture in the back buffer: writes it. False on a write
    // failure, which ends the capture.
    bool AfterFrame();
    // Ends the progress line and makes the MP4. Returns the exit code: 0, or 74 when a frame or
    // the video could not be written, or 1 when no frame was captured at all.
    int Finish();

private:
    int64_t ElapsedMs(int64_t frame) const;
    void ShowProgress(bool force);
    bool MakeVideo();

    std::filesystem::path outDir_;
    int32_t fps_;
    int32_t startMs_;
    int32_t durationMs_;
    int64_t frame_ = 0;
    bool musicLengthKnown_ = false;
    int64_t musicEndMs_ = -1; // -1: unknown, no limit
    bool failed_ = false;
    double startSeconds_ = 0.0; // steady clock at the first frame
    double lastProgress_ = -1.0;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> rows_;
};
