#include "player/capture/capture.h"

#include "common/message.h"
#include "player/capture/capture_files.h"
#include "player/capture/capture_plan.h"
#include "player/capture/png_encode.h"
#include "player/capture/render_limits.h"
#include "player/capture/spawn.h"
#include "player/core/audio_decode.h"
#include "player/core/audio_file.h"
#include "player/core/demo.h"
#include "player/core/host_services.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double NowSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::string FramesText(int64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

// Encoder threads: one per processor; the render thread and ffmpeg share them too, and a
// thread waiting for the next frame costs nothing.
int32_t EncoderThreads() {
    return UsableProcessors();
}

} // namespace

int64_t MusicLengthMs(const char* fileName, std::string& why) {
    std::error_code code;
    const fs::file_status status = fs::status(fileName, code);
    if (!fs::exists(status)) {
        why = "there is no " + std::string(fileName);
        return -1;
    }
    // Never opened unless a regular file: a FIFO would hold the capture up for ever.
    if (!fs::is_regular_file(status)) {
        why = std::string(fileName) + " is not a file";
        return -1;
    }
    // The mixer tells a module's length in whole seconds, and not exactly: the module library
    // tells it to the sample.
    if (const int64_t module = ModuleLengthMs(fileName); module >= 0) {
        return module;
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    // The capture's own output is open already; a parent's is opened for the question.
    const bool openHere = Mix_QuerySpec(&frequency, &format, &channels) == 0;
    if (openHere && (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
                     Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0)) {
        why = std::string("no audio output to read it with: ") + SDL_GetError();
        return -1;
    }
    int64_t length = -1;
#if SDL_MIXER_VERSION_ATLEAST(2, 6, 0)
    if (Mix_Music* music = Mix_LoadMUS(fileName)) {
        const double seconds = Mix_MusicDuration(music);
        if (seconds > 0.0) {
            length = static_cast<int64_t>(seconds * 1000.0);
        } else {
            why = std::string(fileName) + " holds no sound";
        }
        Mix_FreeMusic(music);
    } else {
        why = std::string(fileName) + " cannot be played (" + Mix_GetError() + ")";
    }
#else
    why = "this SDL_mixer cannot tell the length of " + std::string(fileName);
#endif
    if (openHere) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return length;
}

fs::path MusicForVideo() {
    std::string why;
    const std::string music = ChooseMusicFile();
    if (MusicLengthMs(music.c_str(), why) >= 0) {
        return music;
    }
    std::error_code code;
    if (fs::exists(music, code)) {
        Report("the video is silent: " + why);
    }
    return {};
}

int64_t FramesBefore(int64_t ms, int32_t fps) {
    // Frame k starts at k * 1000 / fps (rounded down): before `ms` exactly when
    // k * 1000 < ms * fps.
    return ms <= 0 ? 0 : (ms * fps + 999) / 1000;
}

int32_t FramesOnTheWay(size_t frameBytes, int32_t workers) {
    constexpr size_t kPixelBytesOnTheWay = size_t{512} << 20;
    return static_cast<int32_t>(
        std::clamp<size_t>(kPixelBytesOnTheWay / std::max<size_t>(frameBytes, 1), 1,
                           static_cast<size_t>(workers) + 2));
}

int64_t CaptureProcessBytes(const TCaptureSettings& settings) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    const int64_t pixels = static_cast<int64_t>(settings.width) * settings.height;
    const int64_t frameBytes = pixels * 3;
    const int32_t workers = settings.png ? EncoderThreads() : 0;
    // The program, its libraries and the renderer's threads; the colour, depth and stencil
    // buffers, once more for each sample of a multisampled picture.
    int64_t bytes = 160 * kMiB + pixels * 8 * (1 + std::max(settings.samples, 0));
    // Each frame on its way holds its pixels and, for a PNG, what they are encoded to (at most
    // about as large); one more is read back.
    bytes += (FramesOnTheWay(static_cast<size_t>(frameBytes), workers) + 1) * frameBytes *
             (settings.png ? 2 : 1);
    if (settings.video) {
        // ffmpeg with libx264: its own start, and the frames it looks ahead at and refers to
        // (about 30 bytes a pixel at 8192 x 8192).
        bytes += 70 * kMiB + pixels * 30;
    }
    return bytes;
}

FrameCapture::FrameCapture(TCaptureSettings settings) : settings_(std::move(settings)) {
    assert(settings_.fps > 0 && "a capture needs a frame rate above 0 (ParseOptions checks --fps)");
}

FrameCapture::~FrameCapture() = default;

int FrameCapture::Check() {
    if (const char* lock = std::getenv(kCaptureLockVariable)) {
        inheritedLock_ = std::atoi(lock);
    }
    if (settings_.video) {
        std::string passedOver;
        ffmpeg_ = FindProgram("ffmpeg", &passedOver);
        // A process of a shared capture: its parent said so.
        if (!passedOver.empty() && inheritedLock_ < 0) {
            Report("'" + passedOver +
                   "' is not run: ffmpeg is looked for in the absolute folders of PATH only, never "
                   "through an empty or relative entry");
        }
        if (ffmpeg_.empty()) {
            if (!settings_.png) {
                Report("ffmpeg is not installed: with --no-png there is nothing to write");
                return kNothingCapturedExitCode;
            }
            Report("ffmpeg is not installed; frames only, no video");
        }
    }
    std::string why;
    if (!ffmpeg_.empty() && !VideoTakesSize(settings_.width, settings_.height, why)) {
        Report("--size " + std::to_string(settings_.width) + "x" +
               std::to_string(settings_.height) + " cannot be captured to a video: " + why +
               (settings_.png ? " (--no-video captures the frames alone)" : ""));
        return kSizeRefusedExitCode;
    }
    // The processes of a shared capture take the size their parent checked.
    if (inheritedLock_ >= 0) {
        return 0;
    }
    TRenderLimits limits;
    if (!ReadRenderLimits(limits, why)) {
        Report("cannot render the capture: " + why);
        return kNothingCapturedExitCode;
    }
    if (!RenderLimitsTake(limits, settings_.width, settings_.height, why)) {
        Report("--size " + std::to_string(settings_.width) + "x" +
               std::to_string(settings_.height) + " cannot be captured: " + why);
        return kSizeRefusedExitCode;
    }
    return 0;
}

int FrameCapture::Prepare() {
    const fs::path& folder = settings_.folder;
    TStaleFiles removed;
    std::string error;
    const int64_t last = settings_.lastFrame >= 0 ? settings_.lastFrame : kNoLastFrame;
    if (const int failed =
            folder_.Open(folder, settings_.firstFrame, last, inheritedLock_, removed, error);
        failed != 0) {
        Report(error);
        return failed;
    }
    if (!removed.Describe().empty()) {
        Report("removed " + removed.Describe() + " left in '" + folder.string() +
               "' by an earlier capture");
    }
    return 0;
}

int64_t FrameCapture::ElapsedMs(int64_t frame) const {
    return frame * 1000 / settings_.fps;
}

uint32_t FrameCapture::Ticks() const {
    return static_cast<uint32_t>(ElapsedMs(frame_));
}

bool FrameCapture::Past(int64_t index) const {
    if (settings_.lastFrame >= 0 && index > settings_.lastFrame) {
        return true;
    }
    if (settings_.durationMs > 0 && ElapsedMs(index) >= settings_.durationMs) {
        return true;
    }
    return musicEndMs_ >= 0 && settings_.startMs + ElapsedMs(index) >= musicEndMs_;
}

bool FrameCapture::BeforeFrame(bool exitRequested) {
    if (!started_) {
        started_ = true;
        startSeconds_ = NowSeconds();
        std::string ignored;
        musicEndMs_ = MusicLengthMs(ChooseMusicFile().c_str(), ignored);
        frame_ = settings_.firstFrame;
        if (Past(frame_)) {
            return false;
        }
        if (exitRequested) {
            // Asked before any frame (the data stack): a whole capture has frame 0 only.
            demoLast_ = 0;
            return frame_ == 0;
        }
        if (frame_ > 0) {
            // The frame before is rendered unwritten; every frame from 0 when a plug-in said
            // its pictures depend on all frames before.
            frame_ = HostState().NeedsHistory ? 0 : frame_ - 1;
            warmUp_ = true;
        }
        return true;
    }
    if (Past(frame_)) {
        return false;
    }
    if (exitRequested && demoLast_ < 0) {
        // An Exit in the frame before: this frame is drawn in full, and is the last. A shared
        // capture's parent counts its progress to it from now on.
        demoLast_ = frame_;
        SendStatus("end " + std::to_string(demoLast_));
    }
    return true;
}

void FrameCapture::ReadBack(std::vector<uint8_t>& pixels) const {
    pixels.resize(static_cast<size_t>(settings_.width) * static_cast<size_t>(settings_.height) * 3);
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glReadPixels(0, 0, settings_.width, settings_.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}

bool FrameCapture::StartWriting() {
    if (!ffmpeg_.empty()) {
        // Renamed when it is done: a part after the frames it holds, the whole capture's with
        // the music added.
        const int64_t last = std::max(settings_.lastFrame, settings_.firstFrame);
        const std::string name =
            settings_.range ? PartFileName(settings_.firstFrame, last) : kVideoFileName;
        videoFile_ = settings_.folder / (settings_.range ? name + kTemporarySuffix
                                                         : name + ".video" + kTemporarySuffix);
        std::string error;
        if (!folder_.Note(name, error)) {
            Report(error);
            return false;
        }
        if (!video_.Start(ffmpeg_, videoFile_, settings_.width, settings_.height, settings_.fps,
                          error)) {
            Report(error);
            videoFailed_ = true;
            if (!settings_.png) {
                return false;
            }
        }
    }
    TFramePipeline::Encode encode;
    if (settings_.png) {
        encode = [this](TPipelineFrame& frame, std::string& error) {
            return EncodePng(frame.pixels.data(), settings_.width, settings_.height, true,
                             frame.encoded, error);
        };
    }
    const size_t frameBytes = static_cast<size_t>(settings_.width) * settings_.height * 3;
    const int32_t workers = settings_.png ? EncoderThreads() : 0;
    const int32_t inFlight = FramesOnTheWay(frameBytes, workers);
    pipeline_ =
        std::make_unique<TFramePipeline>(workers, inFlight, std::move(encode),
                                         [this](const TPipelineFrame& frame, std::string& error) {
                                             return CommitFrame(frame, error);
                                         });
    return true;
}

bool FrameCapture::CommitFrame(const TPipelineFrame& frame, std::string& error) {
    if (settings_.png) {
        const std::string name = FrameFileName(frame.index);
        if (!folder_.Note(name, error) ||
            !WriteFileWhole(settings_.folder / name, frame.encoded.data(), frame.encoded.size(),
                            error)) {
            return false;
        }
    }
    if (video_.Started() && !videoFailed_ && !video_.WriteFrame(frame.pixels.data(), videoError_)) {
        videoFailed_ = true;
        // Without frames the capture has nothing left to write.
        if (!settings_.png) {
            error = videoError_;
            return false;
        }
    }
    return true;
}

bool FrameCapture::AfterFrame() {
    if (warmUp_) {
        ++frame_;
        warmUp_ = frame_ < settings_.firstFrame;
        return true;
    }
    if (!settings_.png && !settings_.video) {
        ReadBack(scratch_); // a timing run: everything a capture does but the writing
    } else {
        if (pipeline_ == nullptr && !StartWriting()) {
            return false;
        }
        std::vector<uint8_t> pixels = pipeline_->TakeBuffer();
        ReadBack(pixels);
        if (!pipeline_->Submit(frame_, std::move(pixels))) {
            return false;
        }
    }
    ++frame_;
    ++rendered_;
    ShowProgress(false);
    return true;
}

void FrameCapture::SendStatus(const std::string& line) const {
    if (settings_.statusFd < 0) {
        return;
    }
    const std::string text = line + "\n";
    // One short line: a pipe takes it whole, or the parent is gone and it does not matter.
    [[maybe_unused]] const ssize_t sent = ::write(settings_.statusFd, text.data(), text.size());
}

void FrameCapture::ShowProgress(bool force) {
    const double now = NowSeconds();
    if (!force && lastProgress_ >= 0.0 && now - lastProgress_ < 0.5) {
        return;
    }
    lastProgress_ = now;
    const int64_t written = pipeline_ != nullptr ? pipeline_->Committed() : rendered_;
    if (settings_.statusFd >= 0) {
        SendStatus("frames " + std::to_string(written));
        return;
    }
    const double spent = now - startSeconds_;
    const double rate = spent > 0.0 ? static_cast<double>(written) / spent : 0.0;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.1f", rate);
    const std::string what = pipeline_ != nullptr ? " written" : " rendered";
    ReportProgress(SecondsText(settings_.startMs + ElapsedMs(settings_.firstFrame + written)) +
                   " s captured (" + FramesText(written) + what + "), " + rateText +
                   " frames/s   ");
}

int FrameCapture::Finish() {
    std::string error;
    const bool wrote = pipeline_ == nullptr || pipeline_->Finish(error);
    const int64_t written = pipeline_ != nullptr ? pipeline_->Committed() : rendered_;
    if (rendered_ > 0) {
        ShowProgress(true);
        if (settings_.statusFd < 0) {
            EndProgress();
        }
    }
    if (demoLast_ >= 0) {
        SendStatus("end " + std::to_string(demoLast_));
    }
    // A process of a shared capture says only what went wrong: its parent counts the frames.
    const bool alone = settings_.statusFd < 0;
    if (!wrote) {
        Report(error);
        if (alone && settings_.png) {
            Report(FramesText(written) + " written in '" + settings_.folder.string() +
                   "' before that; no video");
        }
        std::string ignored;
        video_.Finish(ignored);
        std::error_code code;
        fs::remove(videoFile_, code);
        return kWriteFailedExitCode;
    }
    if (rendered_ == 0) {
        if (alone) {
            // A range that starts past the end: say where it starts, the author may have
            // mistaken the frame rate or the demo's length.
            Report(settings_.firstFrame > 0
                       ? "no frame was captured: the demo ends before frame " +
                             std::to_string(settings_.firstFrame) +
                             " (at an Exit, the duration or the end of the music)"
                       : "no frame was captured");
        }
        return kNothingCapturedExitCode;
    }
    if (alone) {
        if (settings_.png) {
            Report(FramesText(written) + " in '" + settings_.folder.string() + "'");
        } else if (!settings_.video) {
            Report(FramesText(written) + " rendered; nothing written (--no-png, --no-video)");
        }
    }
    return FinishVideo(written);
}

int FrameCapture::FinishVideo(int64_t written) {
    if (!video_.Started() && !videoFailed_) {
        return 0;
    }
    std::string error;
    std::error_code code;
    if (videoFailed_ || !video_.Finish(error)) {
        Report(videoFailed_ ? videoError_ : error);
        fs::remove(videoFile_, code);
        return kWriteFailedExitCode;
    }
    if (settings_.range) {
        const int64_t last = settings_.firstFrame + written - 1;
        const std::string name = PartFileName(settings_.firstFrame, last);
        const fs::path part = settings_.folder / name;
        if (folder_.Note(name, error)) {
            fs::rename(videoFile_, part, code);
        } else {
            code = std::make_error_code(std::errc::io_error);
        }
        if (code) {
            Report(error.empty() ? "cannot write '" + part.string() + "': " + code.message()
                                 : error);
            fs::remove(videoFile_, code);
            return kWriteFailedExitCode;
        }
        if (settings_.statusFd < 0) {
            Report("video " + part.string() + " (silent: a part to join)");
        }
        return 0;
    }
    const fs::path video = settings_.folder / kVideoFileName;
    std::string warning;
    const bool made = MakeVideoWithMusic(ffmpeg_, {videoFile_}, MusicForVideo(), settings_.startMs,
                                         video, warning, error);
    fs::remove(videoFile_, code);
    if (!warning.empty()) {
        Report(warning);
    }
    if (!made) {
        Report(error);
        return kWriteFailedExitCode;
    }
    Report("video " + video.string());
    return 0;
}
