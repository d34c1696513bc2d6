#include "player/shell/sdl_music.h"

#include <SDL.h>

#include <cassert>
#include <cmath>
#include <cstdio>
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

} // namespace

bool TSdlMusicOutput::OpenDevice() {
    if (deviceOpen_) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        return false;
    }
    Mix_AllocateChannels(32);
    deviceOpen_ = true;
    return true;
}

bool TSdlMusicOutput::LoadStream(const std::string& hostPath, std::string& error) {
    assert(stream_ == nullptr && "LoadStream twice: the output plays one stream");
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
    return true;
}

void TSdlMusicOutput::Start(int32_t offsetMs) {
    Mix_ResumeMusic();
    paused_ = false;
    if (stream_ != nullptr) {
        // One call, so the mixer never plays the start of the file before the seek.
        Mix_FadeInMusicPos(stream_, 1, 0, offsetMs / 1000.0);
    }
}

void TSdlMusicOutput::Pause() {
    Mix_PauseMusic();
    paused_ = true;
}

void TSdlMusicOutput::Resume() {
    Mix_ResumeMusic();
    paused_ = false;
}

void TSdlMusicOutput::Seek(int32_t offsetMs) {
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
