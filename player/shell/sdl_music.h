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

    // Opens the device once; later calls (a reloaded demo's set-up) find it open.
    bool OpenDevice() override;
    bool LoadStream(const std::string& hostPath, std::string& error) override;
    void Start(int32_t offsetMs) override;

    void Pause() override;
    void Resume() override;
    void Seek(int32_t offsetMs) override;
    // The mixer's decoding position: up to one mixing buffer (2048 samples, 46 ms) ahead of
    // what the device has played. False before SDL_mixer 2.6, which cannot tell it.
    bool PlayPosition(int32_t& offsetMs) override;

private:
    bool deviceOpen_ = false;
    bool paused_ = false;
    Mix_Music* stream_ = nullptr;
};
