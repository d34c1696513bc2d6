#include "player/core/sound.h"

#include "common/message.h"
#include "common/paths.h"

#include <SDL.h>
#include <SDL_mixer.h>

TSound::~TSound() = default;

void TSound::Init() {
    // Set before the audio system is touched, so Play() works even when set-up fails.
    initialized_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        return;
    }
    Mix_AllocateChannels(32);
    audioOpen_ = true;
}

void TSound::OpenStream(const std::string& fileName) {
    const std::string path = HostPath(fileName);
    SDL_RWops* probe = SDL_RWFromFile(path.c_str(), "rb");
    if (probe == nullptr) {
        Diagnostic("no music: cannot open '" + fileName + "'; the demo plays silently");
        return;
    }
    SDL_RWclose(probe);
    if (!audioOpen_) {
        return;
    }
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) {
        Diagnostic("cannot play music '" + fileName + "': " + Mix_GetError());
    }
    stream_ = music;
}

void TSound::Play() {
    if (!initialized_) {
        return;
    }
    if (audioOpen_) {
        Mix_ResumeMusic();
        if (stream_ != nullptr) {
            // One call, so the mixer never plays the start of the file before the seek.
            Mix_FadeInMusicPos(static_cast<Mix_Music*>(stream_), 1, 0, startOffsetMs_ / 1000.0);
        }
    }
    playing_ = true;
}
