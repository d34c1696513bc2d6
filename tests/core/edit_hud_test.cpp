// The text of edit mode's on-screen display, and the recent diagnostics it shows.
#include "common/message.h"
#include "player/core/edit_hud.h"
#include "player/core/int_text.h"
#include "tests/core/edit_fixture.h"

#include <gtest/gtest.h>

namespace {

// Plays a three-layer project from the start tick, so a test only picks a time and compares the
// lines. The project has to be on disk before Start. At position 800 the first layer is over,
// while the other two run, one of them without a name.
class Hud : public EditTest {
protected:
    Hud() {
        dir.Write("music.mp3", "ID3");
        dir.Write("demo.dmo",
                  TestProject(
                      "Hud", {{"intro", {}, 0, 159}, {"main", {}, 160, 1600}, {"", {}, 800, 960}}));
        demo = NewDemo();
        demo->Start("7");
    }

    std::vector<THudLine> LinesAt(uint32_t ms) {
        now = kStartTick + ms;
        // The frame comes first because it moves the demo's time and position on to the new tick,
        // which the lines then report.
        playback.RunFrame(*demo);
        return HudLines(*demo, playback, facts);
    }

    std::unique_ptr<TDemo> demo;
    TPlayback playback;
    THudFacts facts{60, "demo.dmo loaded", {"cannot load plug-in 'x'"}};
};

TEST_F(Hud, TimePlaybackLayersAndMessages) {
    const std::vector<THudLine> lines = LinesAt(5120);
    // Positions go in steps of 20 per 125 ms: 5120 / 125 is 40 whole steps, so 800. Layer bounds
    // are turned into seconds at 6.25 ms a tick: 160 to 1600 reads 1.000 to 10.000 s.
    const std::vector<THudLine> expected = {
        {"5.120 s   position 800   60 FPS   playing", THudTone::Plain},
        {"loop off: from 0.000 s, no end set (O sets it)", THudTone::Quiet},
        {"clock: ticks", THudTone::Quiet},
        {"demo.dmo loaded", THudTone::Quiet},
        {"layers at position 800:", THudTone::Quiet},
        {"  intro: -", THudTone::Plain},
        {"  main: block 0, 1.000 - 10.000 s", THudTone::Plain},
        {"  (no name): block 0, 5.000 - 6.000 s", THudTone::Plain},
        {"cannot load plug-in 'x'", THudTone::Warning},
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Hud, LoopLinesAndPauseAndClock) {
    // This frame fixes the time at 0 before the pause, so the later frames at 100 ms still show
    // 0.000 s.
    LinesAt(0);
    playback.SetClockSource(TClockSource::Music);
    playback.Pause(*demo);
    playback.SetLoop(1500, 4000);
    std::vector<THudLine> lines = LinesAt(100);
    EXPECT_EQ(lines[0].Text, "0.000 s   position 0   60 FPS   paused");
    EXPECT_EQ(lines[1], (THudLine{"loop 1.500 - 4.000 s, on", THudTone::Plain}));
    EXPECT_EQ(lines[2].Text, "clock: music");
    playback.ToggleLoop();
    EXPECT_EQ(LinesAt(100)[1], (THudLine{"loop 1.500 - 4.000 s, off", THudTone::Quiet}));
    // Puts the end at 1000, before the start at 1500. The loop was switched off above, and the
    // line gives both that state and the reason it cannot run.
    playback.SeekTo(*demo, 1000);
    playback.MarkLoopEnd(*demo);
    EXPECT_EQ(LinesAt(100)[1].Text, "loop 1.500 - 1.000 s, off: the end must come after the start");
}

TEST_F(Hud, ManyLayersAreCutWithACount) {
    std::vector<TestLayer> layers(kHudMaxLayers + 5, TestLayer{"l", {}, 0, 10});
    dir.Write("demo.dmo", TestProject("Many", layers));
    demo = NewDemo();
    demo->Start("7");
    const std::vector<THudLine> lines = LinesAt(0);
    // Five lines come before the layers: time, loop, clock, load state and the layers' heading.
    // The extra one is the count of the layers left out, which stands right after the last layer
    // shown.
    EXPECT_EQ(lines.size(), 5 + kHudMaxLayers + 1 + facts.Messages.size());
    EXPECT_EQ(lines[5 + kHudMaxLayers].Text, "  ... and 5 more");
}

TEST(HudWithoutProject, ShowsThePlaybackAndWhyNothingPlays) {
    TDemo demo;
    TPlayback playback;
    const std::vector<THudLine> lines =
        HudLines(demo, playback, {0, "no demo loaded (see below)", {"why"}});
    // With no project there is no layers' heading, so four fixed lines and one message make five.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Text, "0.000 s   position 0   0 FPS   waiting for a demo that loads");
    EXPECT_EQ(lines[3].Text, "no demo loaded (see below)");
    EXPECT_EQ(lines[4], (THudLine{"why", THudTone::Warning}));
}

TEST(HudMessages, LongOnesGoOnOverMoreLinesBrokenAtSpaces) {
    const std::string word(30, 'w');
    const std::string path(150, 'p');
    const std::string message = word + " " + word + " " + word + " " + word + " end";
    const std::vector<THudLine> lines =
        HudLines(TDemo(), TPlayback(), {0, "", {message, "short", path}});
    // Three 30-letter words and two spaces take 92 columns, and a fourth would need 123, so the
    // break falls before it. The path has no space to break at and is cut at the full width.
    // Continuation lines are indented by two spaces, which count towards the width.
    const std::vector<std::string> expected = {
        word + " " + word + " " + word,  "  " + word + " end", "short", path.substr(0, kHudColumns),
        "  " + path.substr(kHudColumns),
    };
    ASSERT_EQ(lines.size(), 4 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[4 + i], (THudLine{expected[i], THudTone::Warning})) << i;
        EXPECT_LE(lines[4 + i].Text.size(), kHudColumns);
    }
}

TEST(SecondsText, ThreeDecimalsAndASign) {
    EXPECT_EQ(SecondsText(0), "0.000");
    EXPECT_EQ(SecondsText(12345), "12.345");
    // The whole seconds are 0 here, so the sign cannot come from them and has to be written
    // separately.
    EXPECT_EQ(SecondsText(-40), "-0.040");
    // Three billion ms is more than 32 bits hold as a signed number, so this checks that the value
    // is not narrowed on the way.
    EXPECT_EQ(SecondsText(3000000000LL), "3000000.000");
}

} // namespace
