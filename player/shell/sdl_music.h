// The demo's audio output over SDL2_mixer: the audio device at 44100 Hz with 32 mixing channels
// and one MP3 stream played once. The mixer has no reverb; the music plays dry.
#pragma once

#include "player/core/platform.h"

#include <SDL_mixer.h>

class TSdlMusicOutput final : public TMusicOutput {
public:
    TSdlMusicOutput() = default;
    // Leaves the stream and the audio system to the end of the process.
    ~TSdlMusicOutput() override = default;
    TSdlMusicOutput(const TSdlMusicOutput&) = delete;
    TSdlMusicOutput& operator=(const TSdlMusicOutput&) = delete;

    bool OpenDevice() override;
    bool LoadStream(const std::string& hostPath, std::string& error) override;
    void Start(int32_t offsetMs) override;

private:
    Mix_Music* stream_ = nullptr;
};
