// The soundtrack: one file streamed once. Every failure of the audio system is ignored; the
// timeline runs with or without sound.
//
// The platform layer implements this class (SDL2_mixer); the core only drives it.
#pragma once

#include <string>

class TSound {
public:
    TSound() = default;
    ~TSound(); // leaves the stream and the audio system to the end of the process
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;

    // Opens the audio output (44100 Hz, 32 mixing channels). Initialized() is set before the
    // library is opened, whatever happens then.
    void Init();
    // Opens `fileName` as a stream that plays once. A missing file leaves no stream (one
    // diagnostic line); Play() then does nothing audible.
    void OpenStream(const std::string& fileName);
    // Starts the stream; nothing before Init(). Playing() is set whatever the calls returned.
    void Play();
    bool IsPlaying() const { return playing_; }

    bool Initialized() const { return initialized_; }
    bool HasStream() const { return stream_ != nullptr; }

    // Where the stream starts, in milliseconds from the beginning of the file (0 by default).
    void SetStartOffset(int ms) { startOffsetMs_ = ms; }

private:
    void* stream_ = nullptr; // Mix_Music*
    bool initialized_ = false;
    bool playing_ = false;
    bool audioOpen_ = false;
    int startOffsetMs_ = 0;
};
