// The demo's audio output over SDL2_mixer: the audio device at 44100 Hz with 32 mixing channels
// and one stream played once: MP3, Ogg Vorbis, FLAC, Opus or WAV through the mixer's decoders, a
// tracker module (MOD, S3M, XM, IT) through libopenmpt, which the mixer then plays in place of
// its music. The mixer has no reverb; the music plays dry.
#pragma once

#include "player/core/platform.h"

#include <SDL_mixer.h>

#include <memory>

class TSdlMusicOutput final : public TMusicOutput {
public:
    TSdlMusicOutput();
    // Leaves the stream and the audio system to the end of the process; a module stops.
    ~TSdlMusicOutput() override;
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
    // what the device has played. False before SDL_mixer 2.6, which cannot tell it. A module
    // seeks to the start of the row at or after the time (libopenmpt's rule) and tells its
    // position at any SDL_mixer.
    bool PlayPosition(int32_t& offsetMs) override;

    // A module is loaded (rather than a stream of the mixer).
    bool PlaysModule() const { return module_ != nullptr; }

private:
    struct TModulePlayer;
    std::unique_ptr<TModulePlayer> module_;
    bool deviceOpen_ = false;
    bool paused_ = false;
    Mix_Music* stream_ = nullptr;
};
