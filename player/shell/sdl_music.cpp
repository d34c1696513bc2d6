#include "player/shell/sdl_music.h"

#include <SDL.h>

#include <cassert>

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
    stream_ = Mix_LoadMUS(hostPath.c_str());
    if (stream_ == nullptr) {
        error = Mix_GetError();
        return false;
    }
    return true;
}

void TSdlMusicOutput::Start(int32_t offsetMs) {
    Mix_ResumeMusic();
    if (stream_ != nullptr) {
        // One call, so the mixer never plays the start of the file before the seek.
        Mix_FadeInMusicPos(stream_, 1, 0, offsetMs / 1000.0);
    }
}
