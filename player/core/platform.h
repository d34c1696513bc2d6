// What the demo needs from the platform it runs on: the millisecond tick counter, the audio
// output, and the drawing of the loading screen and of a frame's start. The platform layer
// implements these over the window system, the audio mixer and the graphics library; tests put
// fakes in their place. Time travels one way: platform tick -> demo clock -> plug-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The audio device and the music stream. TSound (sound.h) keeps the rules of the soundtrack;
// an output only does what it is told, and ignores what it cannot do.
class TMusicOutput {
public:
    virtual ~TMusicOutput() = default;

    // Opens the audio device: 44100 Hz, 32 mixing channels. False when there is none.
    virtual bool OpenDevice() = 0;
    // Loads the file at `hostPath` (a path of this machine) as the stream, replacing none: it is
    // called at most once. False, with `error` saying why, when it cannot be played.
    virtual bool LoadStream(const std::string& hostPath, std::string& error) = 0;
    // Unpauses the output and plays the loaded stream, if there is one, once from `offsetMs`
    // into the file. Only after OpenDevice succeeded.
    virtual void Start(int32_t offsetMs) = 0;

    // For pause, seek and a clock that follows the music. An output that cannot do them keeps
    // these defaults: it plays on, and reports no position.
    //
    // Pauses and resumes the stream where it stands.
    virtual void Pause() {}
    virtual void Resume() {}
    // Moves the stream to `offsetMs` into the file (>= 0), also once it has played to its end;
    // a paused stream stays paused.
    virtual void Seek(int32_t offsetMs) { (void)offsetMs; }
    // Where the stream is, in ms from the beginning of the file: true while it is started and
    // has not ended (paused or not), false otherwise.
    virtual bool PlayPosition(int32_t& offsetMs) {
        (void)offsetMs;
        return false;
    }
};

// How deep the drawing's matrix stacks are. A frame's picture starts with each at depth 1.
struct TMatrixDepths {
    int32_t Modelview = 1;
    int32_t Projection = 1;
    int32_t Texture = 1;
};

// The platform's hooks, given to the demo before it loads. Every member may stay empty.
struct TDemoPlatform {
    // The millisecond tick counter (wraps at 2^32). Empty: the clock never moves.
    std::function<uint32_t()> Ticks;
    // Draws and presents one loading screen showing `progress` percent. Empty, or no GL context
    // yet (the header pre-read): nothing is drawn.
    std::function<void(int32_t progress)> DrawLoadingScreen;
    // Makes the loading screen's font again (after every data-stack command).
    std::function<void()> CreateTextFont;
    // A frame's picture starts: clear colour, depth and stencil; every matrix stack back to
    // depth 1 holding the player's matrix (identity modelview and texture matrices, the player's
    // projection), with the modelview matrix the current mode. Called by every frame after the
    // time reached the plug-ins, before any layer runs.
    std::function<void()> ClearScreen;
    // The depths of the matrix stacks now; asked after each layer a frame runs, so that a layer
    // that leaves matrices pushed is told. Empty: never asked.
    std::function<TMatrixDepths()> MatrixDepths;
    // The audio output; null: no audio, the demo plays silently. Not owned: it must outlive
    // the demo.
    TMusicOutput* Music = nullptr;
};
