/*
 * Moves the demo's time and keeps the music with it. A frame of a loaded demo samples the clock,
 * lets the music correct the time when it is the source and nothing is paused, wraps it at the
 * loop's end, and then runs the demo on the result. Seeks, frame steps and wraps all go through
 * SeekTo, which clamps the time and drops the music estimate.
 */
#include "player/core/edit_playback.h"

#include <algorithm>
#include <cassert>

TFrameResult TPlayback::RunFrame(TDemo& demo) {
    if (!demo.ProjectLoaded) {
        if (demo.Platform.ClearScreen) {
            demo.Platform.ClearScreen();
        }
        return TFrameResult::Continue;
    }
    demo.UpdateClock();
    if (source_ == TClockSource::Music && !paused_) {
        FollowMusic(demo);
    }
    WrapLoop(demo);
    return demo.RunSampledFrame();
}

void TPlayback::Pause(TDemo& demo) {
    if (paused_) {
        return;
    }
    paused_ = true;
    demo.StopClock();
    demo.Music->Pause();
}

void TPlayback::Resume(TDemo& demo) {
    if (!paused_) {
        return;
    }
    paused_ = false;
    atEnd_ = false;
    // Read before the clock starts and set again after, so play goes on from the paused time.
    const int32_t ms = demo.CurrentTime();
    demo.StartClock();
    demo.SetCurrentTime(ms);
    demo.Music->Resume();
    ForgetMusicPosition(ms);
}

void TPlayback::TogglePause(TDemo& demo) {
    if (atEnd_) {
        SeekTo(demo, RestartMs());
        Resume(demo);
    } else if (paused_) {
        Resume(demo);
    } else {
        Pause(demo);
    }
}

void TPlayback::PauseAtEnd(TDemo& demo) {
    Pause(demo);
    atEnd_ = true;
}

void TPlayback::SeekTo(TDemo& demo, int64_t ms) {
    atEnd_ = false;
    const auto time = static_cast<int32_t>(std::clamp<int64_t>(ms, 0, kMaxTimeMs));
    demo.SetCurrentTime(time);
    demo.FrameIndex = 0;
    demo.Music->Seek(time);
    ForgetMusicPosition(time);
}

void TPlayback::SeekBy(TDemo& demo, int32_t deltaMs) {
    // Widened before the addition, so a large sum is clamped by SeekTo instead of overflowing.
    SeekTo(demo, static_cast<int64_t>(demo.CurrentTime()) + deltaMs);
}

void TPlayback::StepFrame(TDemo& demo, int direction) {
    assert((direction == 1 || direction == -1) && "a frame step goes one frame forward or back");
    Pause(demo);
    SeekBy(demo, direction * kFrameStepMs);
}

void TPlayback::SetLoop(int32_t startMs, int32_t endMs) {
    assert(startMs >= 0 && startMs < endMs && "a loop ends after it starts");
    loop_.StartMs = startMs;
    loop_.EndMs = endMs;
    loop_.On = true;
}

void TPlayback::TakeOver(TDemo& demo) {
    ForgetMusicPosition(demo.CurrentTime());
    if (paused_) {
        demo.StopClock();
        demo.Music->Pause();
    }
}

void TPlayback::FollowMusic(TDemo& demo) {
    int32_t reported = 0;
    if (!demo.Music->PlayPosition(reported)) {
        // No music, or it has ended: the tick counter runs the time on from where it is.
        ForgetMusicPosition(demo.CurrentTime());
        return;
    }
    const uint32_t tick = demo.LastTick;
    if (!musicKnown_ || reported != musicReportedMs_) {
        musicKnown_ = true;
        musicReportedMs_ = reported;
        musicSeenTick_ = tick;
    }
    // A position of 1000 first seen at tick 5000 gives 1030 at tick 5030 and at most 1150 until
    // another is reported. The unsigned difference stays right when the tick counter wraps.
    const int64_t estimate =
        static_cast<int64_t>(reported) + std::min(tick - musicSeenTick_, kMusicAheadMs);
    int64_t time = estimate;
    // With 1150 shown, an estimate of 1046 is 104 behind and holds 1150; one of 800 is 350 behind
    // and is taken.
    if (estimate < musicTimeMs_ && musicTimeMs_ - estimate <= kMusicHoldMs) {
        time = musicTimeMs_;
    }
    musicTimeMs_ = static_cast<int32_t>(std::clamp<int64_t>(time, 0, kMaxTimeMs));
    demo.SetCurrentTime(musicTimeMs_);
}

void TPlayback::WrapLoop(TDemo& demo) {
    if (!loop_.On || !loop_.Valid()) {
        return;
    }
    const int32_t time = demo.CurrentTime();
    if (time < loop_.EndMs) {
        return;
    }
    // What a frame ran past the end is kept, so a loop lasts its length however the frames
    // fall.
    const int64_t length = static_cast<int64_t>(loop_.EndMs) - loop_.StartMs;
    // In a loop from 2000 to 5000, a time of 8030 gives 2000 + 6030 % 3000 = 2030.
    SeekTo(demo, loop_.StartMs + (static_cast<int64_t>(time) - loop_.StartMs) % length);
}

void TPlayback::ForgetMusicPosition(int32_t timeMs) {
    musicKnown_ = false;
    // Without this, a short seek back would be held at the old time by FollowMusic.
    musicTimeMs_ = timeMs;
}
