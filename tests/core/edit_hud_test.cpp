// The text of edit mode's on-screen display, and the recent diagnostics it shows.
#include "common/message.h"
#include "player/core/edit_hud.h"
#include "player/core/int_text.h"
#include "tests/core/edit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Hud : public EditTest {
protected:
    // Block ends are ticks of 6.25 ms: intro covers 0 to 159, main 160 to 1600 (1 to 10 s), and
    // the unnamed layer 800 to 960 (5 to 6 s). The files have to exist before Start() loads them.
    Hud() {
        dir.Write("music.mp3", "ID3");
        dir.Write("demo.dmo",
                  TestProject(
                      "Hud", {{"intro", {}, 0, 159}, {"main", {}, 160, 1600}, {"", {}, 800, 960}}));
        demo = NewDemo();
        demo->Start("7");
    }

    // Runs a frame before building the lines, so that the display shows the time and position the
    // demo has just reached. `ms` counts from kStartTick, the tick at which the demo was started.
    std::vector<THudLine> LinesAt(uint32_t ms) {
        now = kStartTick + ms;
        playback.RunFrame(*demo);
        return HudLines(*demo, playback, facts);
    }

    std::unique_ptr<TDemo> demo;
    TPlayback playback;
    THudFacts facts{60, "demo.dmo loaded", {"cannot load plug-in 'x'"}, {}, {}};
};

TEST_F(Hud, TimePlaybackLayersAndMessages) {
    // The position moves in steps of 20 for every full 125 ms: 5120 / 125 is 40, so it is 800
    // while the time still reads 5.120. That is inside main and exactly on the first tick of the
    // unnamed layer, and past intro, which therefore comes last although it is first in the
    // project.
    const std::vector<THudLine> lines = LinesAt(5120);
    const std::vector<THudLine> expected = {
        {"5.120 s   position 800   60 FPS   playing", THudTone::Plain},
        {"loop off: from 0.000 s, no end set (O sets it)", THudTone::Quiet},
        {"clock: ticks", THudTone::Quiet},
        {"demo.dmo loaded", THudTone::Quiet},
        {"layers at position 800: 2 of 3 run here", THudTone::Quiet},
        {"  main: block 0, 1.000 - 10.000 s", THudTone::Plain},
        {"  (no name): block 0, 5.000 - 6.000 s", THudTone::Plain},
        {"  intro: -", THudTone::Quiet},
        {"cannot load plug-in 'x'", THudTone::Warning},
    };
    EXPECT_EQ(lines, expected);
}

// The plug-ins' notes come after the layers, before the messages: escaped, broken as messages
// are, at most kHudMaxNotes of them and a count of the rest.
TEST_F(Hud, PluginNotesFollowTheLayersAndTheRestAreCounted) {
    const std::string word(60, 'w');
    // Too long for one line, with a space between the two words where it can be broken. The second
    // line is indented by two columns more than the note.
    const std::string longNote = "meshvault: " + word + " " + word;
    facts.Notes = {"meshvault: data\\crate.3ds: 1.00 x 1.00 x 1.00, centre 0.00, 0.50, 0.00",
                   "shaderbox: a\tb\x7F", longNote};
    // Fills the list to two notes over the limit, which gives the "2 more" below. The long note
    // takes two lines but counts as one note.
    for (size_t i = facts.Notes.size(); i < kHudMaxNotes + 2; ++i) {
        facts.Notes.push_back("p: " + std::to_string(i));
    }
    const std::vector<THudLine> lines = LinesAt(5120);
    const auto intro =
        std::find(lines.begin(), lines.end(), THudLine{"  intro: -", THudTone::Quiet});
    ASSERT_NE(intro, lines.end());
    std::vector<THudLine> expected = {
        {"notes of plug-ins", THudTone::Quiet},
        {"  meshvault: data\\crate.3ds: 1.00 x 1.00 x 1.00, centre 0.00, 0.50, 0.00",
         THudTone::Plain},
        {"  shaderbox: a\\x09b\\x7F", THudTone::Plain},
        {"  meshvault: " + word, THudTone::Plain},
        {"    " + word, THudTone::Plain},
    };
    for (size_t i = 3; i < kHudMaxNotes; ++i) {
        expected.push_back({"  p: " + std::to_string(i), THudTone::Plain});
    }
    expected.push_back({"  ... and 2 more", THudTone::Quiet});
    expected.push_back({"cannot load plug-in 'x'", THudTone::Warning});
    EXPECT_EQ(std::vector<THudLine>(intro + 1, lines.end()), expected);

    facts.Notes.clear();
    // Nine is the number of lines in the first test, so the heading has gone together with the
    // notes.
    EXPECT_EQ(LinesAt(5120).size(), 9u) << "no heading without notes";
}

TEST_F(Hud, LoopLinesAndPauseAndClock) {
    LinesAt(0);
    playback.SetClockSource(TClockSource::Music);
    // Paused at 0, the demo keeps that time although the next frame comes at tick 100, and only a
    // seek moves it from here on.
    playback.Pause(*demo);
    playback.SetLoop(1500, 4000);
    std::vector<THudLine> lines = LinesAt(100);
    EXPECT_EQ(lines[0].Text, "0.000 s   position 0   60 FPS   paused");
    EXPECT_EQ(lines[1], (THudLine{"loop 1.500 - 4.000 s, on", THudTone::Plain}));
    EXPECT_EQ(lines[2].Text, "clock: music");
    playback.ToggleLoop();
    EXPECT_EQ(LinesAt(100)[1], (THudLine{"loop 1.500 - 4.000 s, off", THudTone::Quiet}));
    // Puts the end at 1000, before the start at 1500. The display keeps both values and gives the
    // reason the loop cannot run.
    playback.SeekTo(*demo, 1000);
    playback.MarkLoopEnd(*demo);
    EXPECT_EQ(LinesAt(100)[1].Text, "loop 1.500 - 1.000 s, off: the end must come after the start");
}

// In the first 250 ms no layer runs, whatever its blocks cover, and the display says so.
TEST_F(Hud, NoLayerRunsInTheFirst250Ms) {
    const std::vector<THudLine> lines = LinesAt(100);
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const THudLine& line) {
        return line.Text.rfind("layers at position", 0) == 0;
    });
    ASSERT_NE(heading, lines.end());
    EXPECT_EQ(heading->Text, "layers at position 0: none run in the first 250 ms");
    // At position 0 the block of intro, 0 to 159, does cover the place, so the layer is still
    // listed with its block although it does not run.
    EXPECT_EQ((heading + 1)->Text.rfind("  intro: block 0", 0), 0u) << (heading + 1)->Text;
}

// The layers that run come first, however many do not: a large demo's active layers are never
// hidden behind idle ones. What is left out is counted.
TEST_F(Hud, ActiveLayersComeFirstAndTheRestAreCounted) {
    struct Case {
        const char* what;
        size_t idle;    // layers with no block at 0.5 s, first in the project
        size_t running; // then layers whose block covers it
        std::vector<std::string> firstNames;
        const char* heading;
        const char* left; // the line after the layers; "" for none
    };
    // The numbers in the texts hold for a kHudMaxLayers of 24. With 27 idle and 3 running layers,
    // the 3 running ones and 21 idle ones are shown, and 6 are left. With 26 running and 2 idle,
    // running layers fill all 24 places, so 2 of each kind are left.
    const Case cases[] = {
        {"few", 2, 1, {"  run0: ", "  idle0: -", "  idle1: -"}, "1 of 3 run here", ""},
        {"idle ones left out",
         kHudMaxLayers + 3,
         3,
         {"  run0: ", "  run1: ", "  run2: ", "  idle0: -"},
         "3 of 30 run here",
         "  ... and 6 more with no block here"},
        {"running ones left out",
         2,
         kHudMaxLayers + 2,
         {"  run0: "},
         "26 of 28 run here",
         "  ... and 2 more that run here, 2 with no block here"},
        {"all run",
         0,
         kHudMaxLayers + 5,
         {"  run0: "},
         "29 of 29 run here",
         "  ... and 5 more that run here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestLayer> layers;
        for (size_t i = 0; i < c.idle; ++i) {
            // Ticks 400 to 500 are 2.5 to 3.125 s, while the running layers cover 0 to 1.25 s. The
            // frame at 500 ms stands at position 80, inside the second range only.
            layers.push_back({"idle" + std::to_string(i), {}, 400, 500});
        }
        for (size_t i = 0; i < c.running; ++i) {
            layers.push_back({"run" + std::to_string(i), {}, 0, 200});
        }
        dir.Write("demo.dmo", TestProject("Many", layers));
        // The case before left the clock 500 ms on. It is set back so that the new demo starts at
        // kStartTick, which LinesAt() counts from.
        now = kStartTick;
        demo = NewDemo();
        demo->Start("7");
        const std::vector<THudLine> lines = LinesAt(500);
        ASSERT_GT(lines.size(), 5u);
        EXPECT_EQ(lines[4].Text, "layers at position 80: " + std::string(c.heading));
        for (size_t i = 0; i < c.firstNames.size(); ++i) {
            EXPECT_EQ(lines[5 + i].Text.rfind(c.firstNames[i], 0), 0u) << lines[5 + i].Text;
        }
        const size_t shown = std::min(c.idle + c.running, kHudMaxLayers);
        const bool counted = *c.left != '\0';
        // Five lines come first: time, loop, clock, status and the layers' heading. Then come the
        // layers shown, the line that counts the rest if there is one, and the messages, each
        // short enough for one line.
        ASSERT_EQ(lines.size(), 5 + shown + (counted ? 1 : 0) + facts.Messages.size());
        if (counted) {
            EXPECT_EQ(lines[5 + shown], (THudLine{c.left, THudTone::Quiet}));
        }
    }
}

// What the font cannot draw shows as an escape: control characters, bytes that are no UTF-8,
// characters beyond Latin-1. UTF-8 for Latin-1 shows as the character itself.
TEST(HudText, ShowsWhatTheFontCannotDrawAsEscapes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // Each byte that cannot be drawn gets its own escape with two upper-case hex digits. The bytes
    // C3 A9 are 3 * 64 + 41 = 233, which is E9, the Latin-1 code of the character. A lead byte
    // without its continuation is escaped alone, and the "(" after it stays as it is.
    const Case cases[] = {
        {"plain text 0-9 ~!", "plain text 0-9 ~!"},
        {"\xEF\xBB\xBFversion2", "\\xEF\\xBB\\xBFversion2"}, // a byte-order mark
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {std::string("nul\0!", 5), "nul\\x00!"},
        {"\x7F", "\\x7F"},
        {"caf\xC3\xA9", "caf\xE9"},              // UTF-8 for e acute: its glyph
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},        // the ends of Latin-1
        {"caf\xE9", "caf\\xE9"},                 // a Latin-1 byte alone is no UTF-8
        {"\xE2\x82\xAC 5", "\\xE2\\x82\\xAC 5"}, // the euro sign: not in the font
        {"\xC2\x85", "\\xC2\\x85"},              // a C1 control character
        {"\xC0\x80", "\\xC0\\x80"},              // an overlong zero
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},     // a surrogate
        {"end\xC3", "end\\xC3"},                 // cut short
        {"\xC3(", "\\xC3("},
        {"\xF0\x9F\x98\x80", "\\xF0\\x9F\\x98\\x80"}, // beyond the font
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HudText(c.text), c.shown) << c.shown;
    }
}

TEST_F(Hud, LayerNamesAndMessagesShowEscapes) {
    dir.Write("demo.dmo", TestProject("Odd", {{"\xEF\xBB\xBFintro", {}, 0, 1600}}));
    // The fixture's demo already holds the first project, so a new one is made to load the file
    // just written.
    demo = NewDemo();
    demo->Start("7");
    facts.Messages = {"demo.dmo:1: found \"\xEF\xBB\xBFversion2\""};
    const std::vector<THudLine> lines = LinesAt(1000);
    EXPECT_EQ(lines[5].Text, "  \\xEF\\xBB\\xBFintro: block 0, 0.000 - 10.000 s");
    EXPECT_EQ(lines.back(),
              (THudLine{"demo.dmo:1: found \"\\xEF\\xBB\\xBFversion2\"", THudTone::Warning}));
}

TEST_F(Hud, AtTheEndItSaysSoAndWhereSpacePlaysFrom) {
    LinesAt(1000);
    // The time stays at 1.000 s in the frames after this. With no loop set Space plays from 0;
    // once a loop is set it plays from the loop's start, 0.250 s.
    playback.PauseAtEnd(*demo);
    EXPECT_EQ(LinesAt(1100)[0].Text,
              "1.000 s   position 160   60 FPS   at the end (Exit): Space plays from 0.000 s");
    playback.SetLoop(250, 2000);
    EXPECT_NE(LinesAt(1100)[0].Text.find("Space plays from 0.250 s"), std::string::npos);
    playback.TogglePause(*demo);
    EXPECT_EQ(LinesAt(1100)[0].Text.find("at the end"), std::string::npos);
}

TEST(HudWithoutProject, ShowsThePlaybackAndWhyNothingPlays) {
    TDemo demo;
    TPlayback playback;
    const std::vector<THudLine> lines =
        HudLines(demo, playback, {0, "no demo loaded (see below)", {"why"}, {}, {}});
    // Without a project the layers' heading is missing too, so the message follows directly on the
    // four lines for time, loop, clock and status.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Text, "0.000 s   position 0   0 FPS   waiting for a demo that loads");
    EXPECT_EQ(lines[3].Text, "no demo loaded (see below)");
    EXPECT_EQ(lines[4], (THudLine{"why", THudTone::Warning}));
}

TEST(HudMessages, LongOnesGoOnOverMoreLinesBrokenAtSpaces) {
    // Three of these words and their spaces take 92 columns and fit on a line; a fourth would make
    // 123 and goes to the next one. The path has no space to break at, so it is cut at exactly
    // kHudColumns.
    const std::string word(30, 'w');
    const std::string path(150, 'p');
    const std::string message = word + " " + word + " " + word + " " + word + " end";
    const std::vector<THudLine> lines =
        HudLines(TDemo(), TPlayback(), {0, "", {message, "short", path}, {}, {}});
    const std::vector<std::string> expected = {
        word + " " + word + " " + word,  "  " + word + " end", "short", path.substr(0, kHudColumns),
        "  " + path.substr(kHudColumns),
    };
    // The status line is there even when its text is empty, so the messages start at index 4.
    ASSERT_EQ(lines.size(), 4 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[4 + i], (THudLine{expected[i], THudTone::Warning})) << i;
        EXPECT_LE(lines[4 + i].Text.size(), kHudColumns);
    }
}

TEST(SecondsText, ThreeDecimalsAndASign) {
    EXPECT_EQ(SecondsText(0), "0.000");
    EXPECT_EQ(SecondsText(12345), "12.345");
    // -40 / 1000 is 0 in whole numbers and a zero has no sign, so the minus has to be written
    // apart from the seconds.
    EXPECT_EQ(SecondsText(-40), "-0.040");
    // This value does not fit in 32 bits, so it also shows that the argument is taken as a wider
    // number.
    EXPECT_EQ(SecondsText(3000000000LL), "3000000.000");
}

} // namespace
