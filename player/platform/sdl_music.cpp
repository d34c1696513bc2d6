#include "player/platform/sdl_music.h"

#include "common/leak_reports.h"
#include "common/file_read.h"
#include "player/core/audio_file.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

// Keeps what is written to standard error (by this process, at the descriptor) aside while it
// lives; Replay writes it out after all. Without a temporary file it keeps nothing aside.
class TStderrAside {
public:
    TStderrAside() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = file_ != nullptr ? ::dup(STDERR_FILENO) : -1;
        if (saved_ >= 0) {
            ::dup2(::fileno(file_), STDERR_FILENO);
        }
    }
    ~TStderrAside() {
        Restore();
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    TStderrAside(const TStderrAside&) = delete;
    TStderrAside& operator=(const TStderrAside&) = delete;

    void Replay() {
        Restore();
        if (file_ == nullptr) {
            return;
        }
        std::rewind(file_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
            std::fwrite(buffer, 1, n, stderr);
        }
        std::fflush(stderr);
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    std::FILE* file_;
    int saved_ = -1;
};

// Bytes a module file may have (the largest IT files are tens of megabytes).
constexpr uint64_t kMaxModuleBytes = 256ull << 20;

} // namespace

// A module rendered by libopenmpt into the mixer's output, in place of the mixer's music. The
// mixer's audio thread renders (Mix), the player's thread moves it (the rest): one lock.
struct TSdlMusicOutput::TModulePlayer {
    explicit TModulePlayer(const std::vector<uint8_t>& bytes) : module(bytes) {
        // The library dithers 16-bit output with noise of its own by default: without it, two
        // plays of a module give the same samples.
        module.ctl_set_integer("dither", 0);
    }

    static void Mix(void* self, Uint8* stream, int length) {
        static_cast<TModulePlayer*>(self)->Render(stream, length);
    }

    void Render(Uint8* stream, int length) {
        std::memset(stream, 0, static_cast<size_t>(length));
        std::lock_guard<std::mutex> hold(lock);
        if (!started || paused || ended || channels < 1 || channels > 2) {
            return;
        }
        const bool floats = format == AUDIO_F32SYS;
        const size_t frameBytes = static_cast<size_t>(channels) * (floats ? 4 : 2);
        const size_t frames = static_cast<size_t>(length) / frameBytes;
        size_t made = 0;
        if (floats) {
            float* out = reinterpret_cast<float*>(stream);
            made = channels == 2 ? module.read_interleaved_stereo(rate, frames, out)
                                 : module.read(rate, frames, out);
        } else if (format == AUDIO_S16SYS) {
            int16_t* out = reinterpret_cast<int16_t*>(stream);
            made = channels == 2 ? module.read_interleaved_stereo(rate, frames, out)
                                 : module.read(rate, frames, out);
        }
        if (made < frames) {
            ended = true;
        }
    }

    std::mutex lock;
    openmpt::module module;
    int32_t rate = 44100;
    Uint16 format = AUDIO_S16SYS;
    int channels = 2;
    bool started = false;
    bool paused = false;
    bool ended = false;
};

TSdlMusicOutput::TSdlMusicOutput() = default;

TSdlMusicOutput::~TSdlMusicOutput() {
    if (module_ != nullptr && deviceOpen_) {
        // Waits for the audio thread to leave the module.
        Mix_HookMusic(nullptr, nullptr);
    }
}

bool TSdlMusicOutput::OpenDevice() {
    if (deviceOpen_) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_OPUS);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        return false;
    }
    Mix_AllocateChannels(32);
    deviceOpen_ = true;
    // The mixer loads its decoders' libraries here and unloads them when it quits, which would
    // leave the leak checker unable to name what they keep.
    KeepLoadedLibrariesForLeakReports();
    return true;
}

bool TSdlMusicOutput::LoadStream(const std::string& hostPath, std::string& error) {
    assert(stream_ == nullptr && module_ == nullptr &&
           "LoadStream twice: the output plays one stream");
    // A module named as one is played by the module library; music.mp3 plays as it always has.
    if (KindOfName(hostPath) != TMusicKind::Mp3 && IsModule(SniffMusicFile(hostPath))) {
        std::vector<uint8_t> bytes;
        const TFileRead read = ReadWholeFile(hostPath, kMaxModuleBytes, bytes);
        if (read.status != TFileStatus::Ok) {
            error = FileReadProblem(read, kMaxModuleBytes);
            return false;
        }
        try {
            module_ = std::make_unique<TModulePlayer>(bytes);
        } catch (const std::exception& e) {
            error = std::string("the module library cannot read it (") + e.what() + ")";
            return false;
        }
        return true;
    }
    // The MP3 decoder tells on standard error how it searched a file that is no MP3 ("Note:
    // Illegal Audio-MPEG-Header ..."). When the file is refused, the caller's one line with the
    // mixer's reason says it all; when it plays after all, the notes are shown as they were.
    TStderrAside decoderNotes;
    stream_ = Mix_LoadMUS(hostPath.c_str());
    if (stream_ == nullptr) {
        error = Mix_GetError();
        return false;
    }
    decoderNotes.Replay();
    KeepLoadedLibrariesForLeakReports();
    return true;
}

void TSdlMusicOutput::Start(int32_t offsetMs) {
    Mix_ResumeMusic();
    paused_ = false;
    if (module_ != nullptr) {
        int frequency = 0;
        Uint16 format = 0;
        int channels = 0;
        Mix_QuerySpec(&frequency, &format, &channels);
        {
            std::lock_guard<std::mutex> hold(module_->lock);
            module_->rate = frequency > 0 ? frequency : 44100;
            module_->format = format;
            module_->channels = channels;
            module_->module.set_position_seconds(offsetMs / 1000.0);
            module_->started = true;
            module_->paused = false;
            module_->ended = false;
        }
        Mix_HookMusic(&TModulePlayer::Mix, module_.get());
        return;
    }
    if (stream_ != nullptr) {
        // One call, so the mixer never plays the start of the file before the seek.
        Mix_FadeInMusicPos(stream_, 1, 0, offsetMs / 1000.0);
    }
}

void TSdlMusicOutput::Pause() {
    Mix_PauseMusic();
    paused_ = true;
    if (module_ != nullptr) {
        std::lock_guard<std::mutex> hold(module_->lock);
        module_->paused = true;
    }
}

void TSdlMusicOutput::Resume() {
    Mix_ResumeMusic();
    paused_ = false;
    if (module_ != nullptr) {
        std::lock_guard<std::mutex> hold(module_->lock);
        module_->paused = false;
    }
}

void TSdlMusicOutput::Seek(int32_t offsetMs) {
    if (module_ != nullptr) {
        std::lock_guard<std::mutex> hold(module_->lock);
        if (module_->started) {
            module_->module.set_position_seconds(offsetMs / 1000.0);
            module_->ended = false;
        }
        return;
    }
    if (stream_ == nullptr) {
        return;
    }
    const double seconds = offsetMs / 1000.0;
    if (Mix_PlayingMusic() != 0) {
        // Started and not ended, paused or not: the decoder moves, the pause stays.
        Mix_SetMusicPosition(seconds);
        return;
    }
    // Played to its end (or beyond it by an earlier seek): start it again from there. Starting
    // unpauses the mixer's music, so a paused stream is paused again at once.
    Mix_FadeInMusicPos(stream_, 1, 0, seconds);
    if (paused_) {
        Mix_PauseMusic();
    }
}

bool TSdlMusicOutput::PlayPosition(int32_t& offsetMs) {
    if (module_ != nullptr) {
        std::lock_guard<std::mutex> hold(module_->lock);
        if (!module_->started || module_->ended) {
            return false;
        }
        offsetMs =
            static_cast<int32_t>(std::llround(module_->module.get_position_seconds() * 1000.0));
        return true;
    }
#if SDL_MIXER_VERSION_ATLEAST(2, 6, 0)
    if (stream_ == nullptr || Mix_PlayingMusic() == 0) {
        return false;
    }
    const double seconds = Mix_GetMusicPosition(stream_);
    if (!(seconds >= 0.0)) {
        return false;
    }
    offsetMs = static_cast<int32_t>(std::llround(seconds * 1000.0));
    return true;
#else
    (void)offsetMs;
    return false;
#endif
}
