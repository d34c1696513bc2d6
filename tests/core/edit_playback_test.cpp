// How the time runs under TPlayback, with a tick counter and an audio output set by the test:
// pause, seeks, frame steps, the loop, and the clock that follows the music. What the plug-ins
// see is read from the recording plug-in's log; what the music is told, from the output's.
#include "player/core/edit_playback.h"
#include "tests/core/edit_fixture.h"

#include <gtest/gtest.h>

namespace {

class Playback : public EditTest {
protected:
    Playback() {
        dir.Write("music.mp3", "ID3");
        dir.Write("demo.dmo", TestProject("Playback", {{"main", {"rec draw x"}}}));
        demo = NewDemo();
        demo->Start("7");
        TakeLog();
        music.calls.clear();
    }

    // A frame `ms` after the start: the time the plug-ins were told.
    int32_t FrameAt(uint32_t ms) {
        now = kStartTick + ms;
        playback.RunFrame(*demo);
        const std::vector<int32_t> times = Times(TakeLog());
        EXPECT_EQ(times.size(), 1u);
        return times.empty() ? -1 : times.back();
    }

    std::string LastMusicCall() const { return music.calls.empty() ? "" : music.calls.back(); }

    std::unique_ptr<TDemo> demo;
    TPlayback playback;
};

TEST_F(Playback, WithNothingInUseItIsTheDemosOwnFrame) {
    for (const uint32_t ms : {0u, 249u, 250u, 1000u, 60000u}) {
        EXPECT_EQ(FrameAt(ms), static_cast<int32_t>(ms));
        EXPECT_EQ(demo->Position, 20 * (static_cast<int32_t>(ms) / 125));
    }
    EXPECT_TRUE(music.calls.empty());
}

TEST_F(Playback, PauseFreezesTheTimeThePluginsSeeAndResumeGoesOnFromThere) {
    EXPECT_EQ(FrameAt(1000), 1000);
    now = kStartTick + 1200; // the key comes between two frames
    playback.Pause(*demo);
    EXPECT_TRUE(playback.Paused());
    EXPECT_EQ(music.calls, std::vector<std::string>{"pause"});
    for (const uint32_t ms : {1300u, 5000u, 90000u}) {
        EXPECT_EQ(FrameAt(ms), 1000) << "paused, at tick " << ms;
        EXPECT_EQ(demo->Position, 160);
    }
    now = kStartTick + 100000;
    playback.Resume(*demo);
    EXPECT_EQ(LastMusicCall(), "resume");
    EXPECT_EQ(FrameAt(100000), 1000);
    EXPECT_EQ(FrameAt(100250), 1250);
    // A second pause or resume in a row changes nothing.
    playback.Resume(*demo);
    EXPECT_EQ(music.calls.size(), 2u);
}

TEST_F(Playback, SeeksMoveTimeAndMusicTogetherAndNeverBelowZero) {
    EXPECT_EQ(FrameAt(5000), 5000);
    struct Case {
        const char* what;
        int64_t deltaOrTo; // a seek by, or with `to`, a seek to
        bool to;
        int32_t time;
    };
    const Case cases[] = {
        {"+1 s", 1000, false, 6000},      {"+10 s", 10000, false, 16000},
        {"-1 s", -1000, false, 15000},    {"-10 s past 0", -10000, false, 5000},
        {"-10 s to 0", -10000, false, 0}, {"-1 s at 0", -1000, false, 0},
        {"to 12 s", 12000, true, 12000},  {"to 0", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.to) {
            playback.SeekTo(*demo, c.deltaOrTo);
        } else {
            playback.SeekBy(*demo, static_cast<int32_t>(c.deltaOrTo));
        }
        EXPECT_EQ(demo->CurrentTime(), c.time);
        EXPECT_EQ(LastMusicCall(), "seek " + std::to_string(c.time));
        EXPECT_EQ(FrameAt(now - kStartTick), c.time); // the next frame tells the plug-ins
        EXPECT_EQ(demo->Position, 20 * (c.time / 125));
    }
    // The clock runs on from a seek.
    playback.SeekTo(*demo, 30000);
    EXPECT_EQ(FrameAt(now - kStartTick + 40), 30040);
}

TEST_F(Playback, SeeksWhilePausedStayPaused) {
    FrameAt(2000);
    playback.Pause(*demo);
    playback.SeekBy(*demo, 1000);
    EXPECT_EQ(music.calls, (std::vector<std::string>{"pause", "seek 3000"}));
    EXPECT_EQ(FrameAt(9000), 3000);
    EXPECT_EQ(FrameAt(12000), 3000);
    EXPECT_TRUE(playback.Paused());
}

TEST_F(Playback, FrameStepsPauseAndMoveOneFrame) {
    EXPECT_EQ(FrameAt(1000), 1000);
    playback.StepFrame(*demo, 1);
    EXPECT_TRUE(playback.Paused());
    EXPECT_EQ(music.calls, (std::vector<std::string>{"pause", "seek 1040"}));
    EXPECT_EQ(FrameAt(3000), 1040);
    playback.StepFrame(*demo, -1);
    playback.StepFrame(*demo, -1);
    EXPECT_EQ(FrameAt(4000), 960);
    EXPECT_EQ(LastMusicCall(), "seek 960");
    // Back to 0 and no further.
    playback.SeekTo(*demo, 20);
    playback.StepFrame(*demo, -1);
    EXPECT_EQ(FrameAt(5000), 0);
    EXPECT_TRUE(playback.Paused());
}

TEST_F(Playback, AnActiveLoopWrapsTimeAndMusicKeepingWhatAFrameRanOver) {
    playback.SetLoop(1000, 2000);
    const struct {
        uint32_t tick; // ms since the start
        int32_t time;
        const char* music; // the seek the frame made, or ""
    } frames[] = {
        {500, 500, ""},            // before the loop: plays into it
        {1500, 1500, ""},          // inside
        {1999, 1999, ""},          // the last ms inside
        {2100, 1100, "seek 1100"}, // past the end: back in by what the frame ran over
        {2500, 1500, ""},          // and on from there
        {6000, 1000, "seek 1000"}, // several lengths over: still inside, at the same phase
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.tick);
        music.calls.clear();
        EXPECT_EQ(FrameAt(f.tick), f.time);
        EXPECT_EQ(LastMusicCall(), f.music);
    }
}

TEST_F(Playback, OnlyALoopThatIsOnAndEndsAfterItsStartWraps) {
    FrameAt(3000);
    playback.MarkLoopStart(*demo); // 3000
    EXPECT_EQ(FrameAt(5000), 5000) << "no end yet";
    playback.ToggleLoop();
    EXPECT_EQ(FrameAt(6000), 6000) << "on, but no end";
    playback.MarkLoopEnd(*demo); // 6000
    EXPECT_TRUE(playback.Loop().Valid());
    EXPECT_EQ(FrameAt(6500), 3500) << "on, 3 s to 6 s";
    playback.ToggleLoop();
    EXPECT_EQ(FrameAt(9000), 6000) << "off";
    playback.ToggleLoop();
    playback.SeekTo(*demo, 1000);
    playback.MarkLoopEnd(*demo); // 1000, before the start
    EXPECT_FALSE(playback.Loop().Valid());
    EXPECT_EQ(FrameAt(20000), 12000) << "an end before the start does nothing";
}

TEST_F(Playback, TheMusicClockFollowsThePlayPositionBetweenItsSteps) {
    playback.SetClockSource(TClockSource::Music);
    const struct {
        uint32_t tick;
        int32_t reported; // -1: the music has ended
        int32_t time;
        const char* why;
    } frames[] = {
        {0, 0, 0, "the device has not started: the position holds"},
        {60, 0, 60, "runs on with the ticks from the step"},
        {200, 0, 150, "but at most 150 ms past the last step"},
        {230, 46, 150, "a step behind the time shown holds the time"},
        {300, 139, 150, "until the music reaches it"},
        {320, 139, 159, "then follows the music and the ticks between its steps"},
        {400, 1000, 1000, "the device ran fast: the time jumps with it"},
        {420, 300, 300, "a position far behind (a seek elsewhere) is taken as it is"},
        {500, -1, 380, "after the music's end the ticks run the time on"},
        {600, -1, 480, ""},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.why);
        music.position = f.reported;
        EXPECT_EQ(FrameAt(f.tick), f.time) << "tick " << f.tick;
    }
}

TEST_F(Playback, TheTickClockIgnoresTheMusicsPosition) {
    music.position = 700;
    EXPECT_EQ(FrameAt(100), 100);
    EXPECT_EQ(FrameAt(2000), 2000);
}

TEST_F(Playback, TheMusicClockRestartsFromASeekAndHoldsWhilePaused) {
    playback.SetClockSource(TClockSource::Music);
    music.position = 500;
    EXPECT_EQ(FrameAt(500), 500);
    playback.SeekTo(*demo, 8000); // the output moves its position to 8000
    EXPECT_EQ(FrameAt(510), 8000);
    EXPECT_EQ(FrameAt(530), 8020);
    playback.Pause(*demo);
    music.position = 9999; // whatever the output says while paused
    EXPECT_EQ(FrameAt(3000), 8020);
}

TEST(PlaybackWithoutProject, AFrameOnlyClearsThePicture) {
    TDemo demo;
    int clears = 0;
    demo.Platform.ClearScreen = [&clears] { ++clears; };
    TPlayback playback;
    EXPECT_EQ(playback.RunFrame(demo), TFrameResult::Continue);
    EXPECT_EQ(clears, 1);
    // Keys work before a project loads: the first load starts from where they left the time.
    playback.SeekBy(demo, 3000);
    EXPECT_EQ(demo.CurrentTime(), 3000);
}

} // namespace
