#include "player/shell/sdl_music.h"

#include <SDL.h>

#include <cassert>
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
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        return false;
    }
    Mix_AllocateChannels(32);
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
    if (stream_ != nullptr) {
        // One call, so the mixer never plays the start of the file before the seek.
        Mix_FadeInMusicPos(stream_, 1, 0, offsetMs / 1000.0);
    }
}
