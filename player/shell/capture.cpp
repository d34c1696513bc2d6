/*
 * Turns a run into numbered PNG files and, when ffmpeg is found, an MP4. The frame counter drives
 * it: the demo's time is worked out from the count of frames already written, never from the real
 * clock, which serves only the progress line. Prepare makes the folder first. Then each frame goes
 * through BeforeFrame, which decides whether to go on, and AfterFrame, which reads back the
 * picture, writes it and moves the counter. Finish comes last and turns the state left behind into
 * an exit code, running ffmpeg as a child process on the written files.
 */
#include "player/shell/capture.h"

#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/int_text.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_opengl.h>
#include <png.h>

#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWriteFailedExitCode = 74; // EX_IOERR of sysexits.h

double NowSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The program's path when `name` is an executable in a folder of PATH, else empty.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    std::string folders = path;
    size_t begin = 0;
    // The `<=` lets an empty last entry count: for "/bin:" the second pass starts at 5, the
    // string's length, and yields one more folder.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry in PATH means the current folder.
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return {};
}

// Runs `argv` (no shell) and waits; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers in `args` point into the strings of `argv`, which must stay alive and unchanged
    // until the spawn.
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must already be a path, as FindInPath returns
    // it.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait with EINTR while the child still runs, so only other errors
    // end it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Length of the music file in ms, or -1 when it cannot be told (no file, no audio).
int64_t MusicLengthMs(const char* fileName) {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    // Mix_QuerySpec gives 0 while no audio device is open; the length then stays unknown.
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0) {
        return -1;
    }
    int64_t length = -1;
#if SDL_MIXER_VERSION_ATLEAST(2, 6, 0)
    // Mix_MusicDuration exists from SDL_mixer 2.6 on; with an older one the result is -1, so the
    // music sets no limit.
    if (Mix_Music* music = Mix_LoadMUS(fileName)) {
        const double seconds = Mix_MusicDuration(music);
        if (seconds > 0.0) {
            length = static_cast<int64_t>(seconds * 1000.0);
        }
        Mix_FreeMusic(music);
    }
#else
    (void)fileName;
#endif
    return length;
}

} // namespace

bool WritePng(const fs::path& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgb) {
    // The exact size check keeps every row pointer below inside `rgb`.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a nonzero value; `ok` is then still false
    // and the clean-up below runs as usual.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Fast over small: a capture writes hundreds of frames.
        png_set_compression_level(png, 3);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y) {
            png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // A full disk shows up at the close.
    if (std::fclose(file) != 0) {
        ok = false;
    }
    return ok;
}

std::string FrameFileName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(index));
    return name;
}

FrameCapture::FrameCapture(fs::path outDir, int32_t fps, int32_t startMs, int32_t durationMs)
    : outDir_(std::move(outDir)), fps_(fps), startMs_(startMs), durationMs_(durationMs) {
    // ElapsedMs divides by fps_, so 0 must never get this far.
    assert(fps_ > 0 && "a capture needs a frame rate above 0 (ParseOptions checks --fps)");
}

bool FrameCapture::Prepare(std::string& error) {
    std::error_code code;
    fs::create_directories(outDir_, code);
    // The folder itself decides, not the error code: one that already exists is fine.
    if (!fs::is_directory(outDir_)) {
        error = "cannot make the capture folder '" + outDir_.string() + "'" +
                (code ? ": " + code.message() : "");
        return false;
    }
    return true;
}

int64_t FrameCapture::ElapsedMs(int64_t frame) const {
    // Multiplying before dividing keeps rounding from adding up: at 60 fps frames 1, 2 and 3 fall
    // at 16, 33 and 50 ms.
    return frame * 1000 / fps_;
}

uint32_t FrameCapture::Ticks() const {
    return static_cast<uint32_t>(ElapsedMs(frame_));
}

bool FrameCapture::BeforeFrame() {
    // Done once, at the first frame, so that the progress rate leaves out the loading time before
    // it.
    if (!musicLengthKnown_) {
        musicLengthKnown_ = true;
        musicEndMs_ = MusicLengthMs(kMusicFileName);
        startSeconds_ = NowSeconds();
    }
    const int64_t elapsed = ElapsedMs(frame_);
    // The end is exclusive: 1000 ms at 30 fps gives frames 0 to 29, as frame 30 falls at exactly
    // 1000.
    if (durationMs_ > 0 && elapsed >= durationMs_) {
        return false;
    }
    // The music's end counts from the start of the file, so the capture's start offset is added
    // here.
    if (musicEndMs_ >= 0 && startMs_ + elapsed >= musicEndMs_) {
        return false;
    }
    return true;
}

bool FrameCapture::AfterFrame() {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t width = viewport[2];
    const int32_t height = viewport[3];
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    pixels_.resize(rowBytes * static_cast<size_t>(height));
    rows_.resize(pixels_.size());
    // The default alignment of 4 would pad rows whose byte count is not a multiple of 4, and the
    // read would run past `pixels_`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels_.data());
    // OpenGL's rows run from the bottom; PNG's from the top.
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(rows_.data() + static_cast<size_t>(y) * rowBytes,
                    pixels_.data() + static_cast<size_t>(height - 1 - y) * rowBytes, rowBytes);
    }
    const fs::path path = outDir_ / FrameFileName(frame_);
    if (!WritePng(path, width, height, rows_)) {
        Report("cannot write '" + path.string() + "'");
        failed_ = true;
        return false;
    }
    // Counted only once written, so frame_ is both the next index and the number of good files.
    ++frame_;
    ShowProgress(false);
    return true;
}

void FrameCapture::ShowProgress(bool force) {
    const double now = NowSeconds();
    // At most one line every half second; the initial -1 lets the first through, and `force` the
    // final one.
    if (!force && lastProgress_ >= 0.0 && now - lastProgress_ < 0.5) {
        return;
    }
    lastProgress_ = now;
    const double spent = now - startSeconds_;
    const double rate = spent > 0.0 ? static_cast<double>(frame_) / spent : 0.0;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.1f", rate);
    ReportProgress(SecondsText(ElapsedMs(frame_)) + " s captured (" + std::to_string(frame_) +
                   " frames), " + rateText + " frames/s   ");
}

bool FrameCapture::MakeVideo() {
    const std::string ffmpeg = FindInPath("ffmpeg");
    if (ffmpeg.empty()) {
        Report("ffmpeg is not installed; frames only, no demo.mp4");
        // A missing ffmpeg is no failure: the frames are there and Finish returns 0.
        return true;
    }
    const fs::path video = outDir_ / "demo.mp4";
    std::vector<std::string> argv = {ffmpeg,
                                     "-nostdin",
                                     "-y",
                                     "-loglevel",
                                     "error",
                                     "-framerate",
                                     std::to_string(fps_),
                                     "-i",
                                     (outDir_ / "frame_%06d.png").string()};
    const bool music = fs::is_regular_file(kMusicFileName);
    if (music) {
        // Placed before the second "-i", "-ss" applies to the music alone, so the sound begins
        // where the capture did. "-shortest" ends the video with the shorter stream.
        argv.insert(argv.end(), {"-ss", SecondsText(startMs_), "-i", kMusicFileName, "-map", "0:v",
                                 "-map", "1:a", "-c:a", "aac", "-shortest"});
    }
    argv.insert(argv.end(), {"-pix_fmt", "yuv420p", video.string()});
    if (!RunProgram(argv)) {
        Report("ffmpeg could not make '" + video.string() + "'");
        return false;
    }
    Report("video " + video.string());
    return true;
}

int FrameCapture::Finish() {
    if (frame_ > 0) {
        ShowProgress(true);
        EndProgress();
    }
    // Tested before the empty case, so a failed write of the very first frame gives 74, not 1.
    if (failed_) {
        return kWriteFailedExitCode;
    }
    if (frame_ == 0) {
        Report("no frame was captured");
        return 1;
    }
    Report(std::to_string(frame_) + " frames in " + outDir_.string());
    return MakeVideo() ? 0 : kWriteFailedExitCode;
}
