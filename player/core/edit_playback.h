// How the demo's time runs: pause, seeks, frame steps, a loop, and the clock the time follows
// (the tick counter, or the music's play position). Edit mode's keys and the --loop and --clock
// options drive it; with none of them in use, its frame is exactly the demo's frame.
//
// Times are ms of the demo's timeline, which is also the position in the music file. Every move
// of the time moves the music with it, reaches the plug-ins with the next frame, and never goes
// below 0. The playback keeps only its own state; the demo is handed to every call, so that a
// reload can put another demo in its place (TakeOver).
#pragma once

#include "player/core/demo.h"

#include <cstdint>

// What the demo's time follows while it plays.
enum class TClockSource {
    Ticks, // the platform's millisecond tick counter, from the start (the player's own clock)
    Music, // the music's play position; the tick counter where there is no music to follow
};

// Two points of the timeline that playback goes round between, once the loop is on and its
// end lies after its start.
struct TLoop {
    int32_t StartMs = 0;
    int32_t EndMs = -1; // -1: no end set yet
    bool On = false;
    bool Valid() const { return EndMs > StartMs; }
};

class TPlayback {
public:
    // One frame step of `,` and `.`: a frame at 25 frames a second.
    static constexpr int32_t kFrameStepMs = 40;
    // Seeks stop here, far from the end of a signed 32-bit count of ms.
    static constexpr int64_t kMaxTimeMs = 1000000000;

    void SetClockSource(TClockSource source) { source_ = source; }
    TClockSource ClockSource() const { return source_; }

    // One frame of `demo`: the clock sample; with the music clock, the time set from the music;
    // past the end of an active loop, the time and the music back into it; then the rest of
    // the demo's frame (TDemo::RunSampledFrame). A demo whose project is not loaded (edit mode,
    // waiting for one that reads) only clears the picture. A layer's Create whose method list
    // cannot be read throws TIOError, as in TDemo::RunFrame.
    TFrameResult RunFrame(TDemo& demo);

    bool Paused() const { return paused_; }
    // Pause freezes the time the plug-ins see at the last frame's, and pauses the music;
    // Resume runs both on from where they stand.
    void Pause(TDemo& demo);
    void Resume(TDemo& demo);
    // Resume, or Pause; at the end (AtEnd), a play from RestartMs.
    void TogglePause(TDemo& demo);
    // The demo asked to end (Exit): paused there, at the end, until the time moves. Playing on
    // from the end would run the Exit again at once, so TogglePause starts again from
    // RestartMs instead.
    void PauseAtEnd(TDemo& demo);
    bool AtEnd() const { return atEnd_; }
    // Where a play from the end starts: the loop's start while the loop is on, else 0.
    int32_t RestartMs() const { return loop_.On && loop_.Valid() ? loop_.StartMs : 0; }
    // The time, and the music, to `ms`, held between 0 and kMaxTimeMs. The pause stays as it is.
    void SeekTo(TDemo& demo, int64_t ms);
    void SeekBy(TDemo& demo, int32_t deltaMs);
    // Pauses, then moves one frame step forward (`direction` 1) or back (-1).
    void StepFrame(TDemo& demo, int direction);

    const TLoop& Loop() const { return loop_; }
    // Both points, the loop on (--loop A:B). `startMs` must lie before `endMs`.
    void SetLoop(int32_t startMs, int32_t endMs);
    // The demo's current time becomes the loop's start or end; on or off stays as it is.
    void MarkLoopStart(const TDemo& demo) { loop_.StartMs = demo.CurrentTime(); }
    void MarkLoopEnd(const TDemo& demo) { loop_.EndMs = demo.CurrentTime(); }
    void ToggleLoop() { loop_.On = !loop_.On; }

    // `demo` replaces the demo the playback ran until now (a reload), with its clock started at
    // the time the other one had: a pause goes on with it (its clock and music paused).
    void TakeOver(TDemo& demo);

private:
    void FollowMusic(TDemo& demo);
    void WrapLoop(TDemo& demo);
    void ForgetMusicPosition(int32_t timeMs);

    TClockSource source_ = TClockSource::Ticks;
    bool paused_ = false;
    bool atEnd_ = false;
    TLoop loop_;

    // The music clock. The mixer reports its position in steps of one mixing buffer (46 ms for
    // a stereo file at 44.1 kHz, twice that for a mono one), each step when it mixes the next
    // buffer; between steps the time runs on with the tick counter from the moment the step was
    // seen, for at most kMusicAheadMs.
    static constexpr uint32_t kMusicAheadMs = 150;
    // A reported position this far or less behind the time already shown holds the time still
    // until the music reaches it, rather than send the plug-ins back; further behind, it is
    // taken as it is.
    static constexpr int32_t kMusicHoldMs = 250;
    bool musicKnown_ = false;
    int32_t musicReportedMs_ = 0; // the last position the music reported
    uint32_t musicSeenTick_ = 0;  // the tick sample of the frame that first saw it
    int32_t musicTimeMs_ = 0;     // the time the last frame showed
};
