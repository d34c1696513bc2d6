// The capture's videos, made by ffmpeg (found in PATH when the capture runs, never linked, always
// started with an argument list and no shell): the frames go to an encoder as raw pictures
// through a pipe while they are captured, into a silent MP4; the music is added at the end, in a
// second short run that copies the picture and encodes only the sound, so that a music file
// ffmpeg cannot read costs the sound, never the video.
#pragma once

#include "player/core/int_text.h" // SecondsText, for ffmpeg's command lines

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// A running ffmpeg that encodes the frames written to it into a silent H.264 MP4.
class TVideoStream {
public:
    TVideoStream() = default;
    // Abandons a stream that was not finished: stops ffmpeg and waits for it.
    ~TVideoStream();
    TVideoStream(const TVideoStream&) = delete;
    TVideoStream& operator=(const TVideoStream&) = delete;

    // Starts `ffmpeg` on frames of width x height pixels at `fps` frames a second, written to
    // `output` (an MP4 whatever its name). False, with `error` set, when it cannot start.
    bool Start(const std::string& ffmpeg, const std::filesystem::path& output, int32_t width,
               int32_t height, int32_t fps, std::string& error);
    // One frame: width * height * 3 bytes of RGB, rows from the bottom (OpenGL's order). Waits
    // while ffmpeg is behind. False, with `error` set, when ffmpeg has stopped reading.
    bool WriteFrame(const uint8_t* rgb, std::string& error);
    // Ends the stream and waits for ffmpeg. True when it made the video.
    bool Finish(std::string& error);
    bool Started() const { return process_ > 0; }

private:
    pid_t process_ = -1;
    int pipe_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// The video encoder's limits on the picture: libx264 takes at most kMaxVideoSide pixels a side,
// and ffmpeg reads a raw picture only while (width + 128) x (height + 128) stays below
// kMaxVideoPaddedPixels (its check of picture sizes, with a margin of 128 pixels each way).
inline constexpr int32_t kMaxVideoSide = 16384;
inline constexpr int64_t kMaxVideoPaddedPixels = 268435456; // 2^31 / 8
// True when the video can be made of width x height pictures (an odd side gets a line more);
// else false, with `why` naming the limit.
bool VideoTakesSize(int32_t width, int32_t height, std::string& why);

// Makes `output` from the silent videos `pictures` (one, or parts joined in their order) and,
// when `music` is not empty, that file's sound from `startMs` on, cut to the picture's length.
// The file appears whole or not at all (written under a temporary name). When ffmpeg cannot
// read the music, the video is made silent and `warning` says so. False, with `error` set, when
// no video could be made.
bool MakeVideoWithMusic(const std::string& ffmpeg,
                        const std::vector<std::filesystem::path>& pictures,
                        const std::filesystem::path& music, int32_t startMs,
                        const std::filesystem::path& output, std::string& warning,
                        std::string& error);
