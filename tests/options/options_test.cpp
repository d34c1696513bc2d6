// The command line read into settings: what each option sets, and what is refused.

#include "player/tools/options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds argument lists to the command line parser and compares the action, settings and error text
// it returns with the expected ones. Parse is the one way in for whole command lines, and its
// lists hold no program name: the first word is already an argument. Tests of accepted lines
// assert the action first, since the settings are only worth reading once the parse has succeeded.
// Tests of refused lines look for a fragment in the error, so the wording around it may change.
// The help text is checked for its option lines and then serves as the list the manual page is
// held against.
ParsedOptions Parse(const std::vector<std::string>& args) {
    return ParseOptions(args);
}

TEST(ParseOptionsTest, NoArgumentsPlaysTheWorkingDirectoryFullScreenFromZero) {
    const ParsedOptions parsed = Parse({});
    ASSERT_EQ(parsed.action, OptionsAction::Run);
    EXPECT_EQ(parsed.options.demoDir, "");
    EXPECT_FALSE(parsed.options.windowed);
    EXPECT_EQ(parsed.options.startMs, 0);
    EXPECT_EQ(parsed.options.captureDir, "");
}

TEST(ParseOptionsTest, EveryOptionInBothSpellings) {
    // The first row gives each value as a word of its own with the folder last, the second joins
    // them with "=" and puts the folder first. Both must yield the same settings, so neither
    // spelling nor position may matter.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--windowed", "--start", "2.5", "--capture", "out", "--fps", "25", "--duration", "10",
              "demos/one"},
             {"demos/one", "--windowed", "--start=2.5", "--capture=out", "--fps=25",
              "--duration=10"},
         }) {
        const ParsedOptions parsed = Parse(args);
        ASSERT_EQ(parsed.action, OptionsAction::Run) << parsed.error;
        EXPECT_EQ(parsed.options.demoDir, "demos/one");
        EXPECT_TRUE(parsed.options.windowed);
        // Seconds on the command line become milliseconds in the settings: 2.5 gives 2500, and the
        // duration of 10 gives 10000.
        EXPECT_EQ(parsed.options.startMs, 2500);
        EXPECT_EQ(parsed.options.captureDir, "out");
        EXPECT_EQ(parsed.options.fps, 25);
        EXPECT_EQ(parsed.options.durationMs, 10000);
    }
}

TEST(ParseOptionsTest, EditLoopAndClock) {
    const ParsedOptions edit = Parse({"--edit", "demos/one"});
    ASSERT_EQ(edit.action, OptionsAction::Run) << edit.error;
    EXPECT_TRUE(edit.options.edit);
    EXPECT_EQ(edit.options.demoDir, "demos/one");
    EXPECT_FALSE(edit.options.loop);
    EXPECT_FALSE(edit.options.musicClock);

    // A loop starts at its start, unless --start says otherwise.
    const ParsedOptions loop = Parse({"--loop", "1.5:4", "--clock=music"});
    ASSERT_EQ(loop.action, OptionsAction::Run) << loop.error;
    EXPECT_TRUE(loop.options.loop);
    EXPECT_EQ(loop.options.loopStartMs, 1500);
    EXPECT_EQ(loop.options.loopEndMs, 4000);
    EXPECT_EQ(loop.options.startMs, 1500);
    EXPECT_TRUE(loop.options.musicClock);
    // The given start of 3 seconds lies before the loop's 10, and is still accepted and kept:
    // 3000, not 10000.
    const ParsedOptions started = Parse({"--loop=10:20", "--start", "3", "--clock", "ticks"});
    ASSERT_EQ(started.action, OptionsAction::Run) << started.error;
    EXPECT_EQ(started.options.startMs, 3000);
    EXPECT_FALSE(started.options.musicClock);
}

TEST(ParseOptionsTest, RocketNamesEditModesSyncEditor) {
    const ParsedOptions standard = Parse({"--edit"});
    EXPECT_EQ(standard.options.editorHost, "localhost");
    EXPECT_EQ(standard.options.editorPort, 1338);
    const ParsedOptions other = Parse({"--edit", "--rocket", "studio:1400"});
    ASSERT_EQ(other.action, OptionsAction::Run) << other.error;
    EXPECT_EQ(other.options.editorHost, "studio");
    EXPECT_EQ(other.options.editorPort, 1400);
    // With nothing before the colon the port is still read. Only the port is compared, so this
    // line fixes nothing about the host.
    EXPECT_EQ(Parse({"--edit", "--rocket=:1500"}).options.editorPort, 1500);
}

TEST(ParseOptionsTest, MsaaTakesTheSamplesAPixel) {
    EXPECT_EQ(Parse({"demo"}).options.samples, 4);
    // Zero is an accepted count and must come back as 0, not as the default of 4. Each count is
    // tried in three kinds of run, because the option has to work with all of them.
    for (const int samples : {0, 2, 4, 8, 16}) {
        for (const char* around : {"play", "capture", "edit"}) {
            std::vector<std::string> args = {"--msaa", std::to_string(samples)};
            // The conversion to std::string makes this compare the text; two const char pointers
            // would be compared by address.
            if (std::string(around) == "capture") {
                // A capture is refused without --fps, so the rate has to be there for the line to
                // parse at all.
                args.insert(args.end(), {"--capture", "out", "--fps", "25", "--jobs", "2"});
            } else if (std::string(around) == "edit") {
                args.push_back("--edit");
            }
            const ParsedOptions parsed = Parse(args);
            ASSERT_EQ(parsed.action, OptionsAction::Run) << around << ": " << parsed.error;
            EXPECT_EQ(parsed.options.samples, samples) << around;
        }
    }
    // 1 and 32 are powers of two and are refused all the same: the accepted counts are a fixed
    // set, not a rule about doubling.
    for (const char* bad : {"1", "3", "32", "-4", "four", ""}) {
        const ParsedOptions parsed = Parse({"--msaa", bad});
        EXPECT_EQ(parsed.action, OptionsAction::Error) << bad;
        EXPECT_NE(parsed.error.find("--msaa wants"), std::string::npos) << parsed.error;
    }
}

// Edit mode previews at any size: a 16:9 window, or one scaled to fit the screen.
TEST(ParseOptionsTest, EditTakesASize) {
    // --size stands here without --capture, unlike --frames and --jobs, which are refused outside
    // a capture.
    const ParsedOptions parsed = Parse({"--edit", "--size", "1280x720", "demo"});
    ASSERT_EQ(parsed.action, OptionsAction::Run) << parsed.error;
    EXPECT_TRUE(parsed.options.edit);
    EXPECT_EQ(parsed.options.width, 1280);
    EXPECT_EQ(parsed.options.height, 720);
}

TEST(ParseOptionsTest, CheckReadsTheDemoFolderGiven) {
    const ParsedOptions parsed = Parse({"--check", "demos/one"});
    ASSERT_EQ(parsed.action, OptionsAction::Run) << parsed.error;
    EXPECT_TRUE(parsed.options.check);
    EXPECT_EQ(parsed.options.demoDir, "demos/one");
    EXPECT_FALSE(Parse({"demos/one"}).options.check);
}

TEST(ParseOptionsTest, DoubleDashMakesTheNextWordTheFolder) {
    // Both expectations are needed: the word after "--" must become the folder, and it must not
    // also switch windowed on.
    const ParsedOptions parsed = Parse({"--", "--windowed"});
    ASSERT_EQ(parsed.action, OptionsAction::Run) << parsed.error;
    EXPECT_EQ(parsed.options.demoDir, "--windowed");
    EXPECT_FALSE(parsed.options.windowed);
}

TEST(ParseOptionsTest, HelpAndVersionWinOverTheRest) {
    EXPECT_EQ(Parse({"--start", "3", "--help"}).action, OptionsAction::Help);
    EXPECT_EQ(Parse({"--version", "demo"}).action, OptionsAction::Version);
    // Still an error when something else is malformed: the author learns of it first.
    EXPECT_EQ(Parse({"--help", "--bogus"}).action, OptionsAction::Error);
}

TEST(ParseOptionsTest, SecondsToMilliseconds) {
    // ms is compared only in rows where ok is true; the 0 in the refused rows is a filler.
    struct Case {
        const char* text;
        bool ok;
        int32_t ms;
    };
    // Fractions round to the nearest millisecond: 0.0004 s is 0.4 ms and gives 0, 0.0005 s is 0.5
    // ms and gives 1. The largest time is 1000000 s, whose 1000000000 ms still fit an int32_t.
    // Signs, exponents, hex, "inf", "nan" and leading blanks are refused although strtod would
    // take them, so a parser resting on strtod alone fails here.
    const Case cases[] = {
        {"0", true, 0},          {"2", true, 2000},
        {"1.5", true, 1500},     {".25", true, 250},
        {"3.", true, 3000},      {"0.0004", true, 0},
        {"0.0005", true, 1},     {"1000000", true, 1000000000},
        {"1000000.1", false, 0}, {"", false, 0},
        {".", false, 0},         {"-1", false, 0},
        {"+1", false, 0},        {"1e3", false, 0},
        {"inf", false, 0},       {"nan", false, 0},
        {"1.2.3", false, 0},     {"2s", false, 0},
        {" 2", false, 0},        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -7, so a call that reports success without writing ms is caught.
        int32_t ms = -7;
        EXPECT_EQ(ParseSeconds(c.text, ms), c.ok);
        if (c.ok) {
            EXPECT_EQ(ms, c.ms);
        }
    }
}

TEST(ParseOptionsTest, MalformedCommandLinesAreErrorsThatSayWhat) {
    // mentions is a piece of text the error must contain, usually the offending word or the option
    // that is missing or out of place.
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Besides bad values, the rows cover options that need or exclude each other: --capture needs
    // --fps, --fps and --duration need --capture, --rocket needs --edit. A loop must end after it
    // starts, so 5:5 is refused like 20:10. The 'b' row includes the quotes because a bare b could
    // match a letter of some other word in the message.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-w"}, "-w"},
        {{"--windowed=yes"}, "--windowed"},
        {{"--start"}, "--start"},
        {{"--start", "soon"}, "soon"},
        {{"--start=-2"}, "-2"},
        {{"--capture", "out"}, "--fps"},
        {{"--capture="}, "--capture"},
        {{"--capture", "out", "--fps", "0"}, "--fps"},
        {{"--capture", "out", "--fps", "1001"}, "1001"},
        {{"--capture", "out", "--fps", "2.5"}, "2.5"},
        {{"--capture", "out", "--fps", "25", "--duration", "0"}, "--duration"},
        {{"--fps", "25"}, "--capture"},
        {{"--duration", "3"}, "--capture"},
        {{"one", "two"}, "two"},
        {{"--edit=yes"}, "--edit"},
        {{"--loop", "10"}, "10"},
        {{"--loop", "20:10"}, "20:10"},
        {{"--loop", "5:5"}, "5:5"},
        {{"--loop", ":4"}, ":4"},
        {{"--loop", "1:-4"}, "1:-4"},
        {{"--clock", "audio"}, "audio"},
        {{"--clock"}, "--clock"},
        {{"--capture", "out", "--fps", "25", "--edit"}, "--edit"},
        {{"--capture", "out", "--fps", "25", "--loop", "1:2"}, "--loop"},
        {{"--capture", "out", "--fps", "25", "--clock", "ticks"}, "--clock"},
        {{"--check", "--capture", "out", "--fps", "25"}, "--check"},
        {{"--check=yes"}, "--check"},
        {{"--check", "--edit"}, "--edit"},
        {{"--loop", "1:2", "--check"}, "--loop"},
        {{"--check", "--clock", "music"}, "--clock"},
        {{"--new-demo"}, "--new-demo"},
        {{"--new-demo="}, "--new-demo"},
        {{"--new-demo", "a", "b"}, "'b'"},
        {{"--new-demo", "a", "--windowed"}, "--windowed"},
        {{"--bundle", "--capture", "out", "--fps", "2"}, "--capture"},
        {{"--bundle=yes"}, "--bundle"},
        {{"--rocket", "localhost:1338"}, "--edit"},
        {{"--edit", "--rocket", "localhost:99999"}, "99999"},
        {{"--edit", "--rocket"}, "--rocket"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = Parse(c.args);
        // front() needs at least one argument, so a row with an empty list must not be added to
        // this table.
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(parsed.action, OptionsAction::Error);
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << parsed.error;
    }
}

TEST(ParseOptionsTest, NewDemoAndBundleWorkOnFoldersAndPlayNothing) {
    ParsedOptions parsed = Parse({"--new-demo", "start/here"});
    ASSERT_EQ(parsed.action, OptionsAction::NewDemo) << parsed.error;
    EXPECT_EQ(parsed.options.newDemoDir, "start/here");
    EXPECT_FALSE(parsed.options.bundle);

    // With both options given the action is NewDemo, and the bundle flag is what carries the other
    // request. Bundle becomes the action only when no new demo is asked for.
    parsed = Parse({"--bundle", "--new-demo=start/here"});
    ASSERT_EQ(parsed.action, OptionsAction::NewDemo) << parsed.error;
    EXPECT_TRUE(parsed.options.bundle);

    parsed = Parse({"--bundle", "demos/one"});
    ASSERT_EQ(parsed.action, OptionsAction::Bundle) << parsed.error;
    EXPECT_EQ(parsed.options.demoDir, "demos/one");
    // The folder may be left out when bundling, whereas --new-demo without one is an error.
    EXPECT_EQ(Parse({"--bundle"}).action, OptionsAction::Bundle);
    EXPECT_EQ(Parse({"--new-demo", "x", "--help"}).action, OptionsAction::Help);
}

TEST(ParseOptionsTest, HelpHasOneLineForEveryOption) {
    const std::string help = HelpText("QuorinPlayerSmall");
    for (const char* option :
         {"--windowed", "--start", "--capture", "--fps", "--duration", "--check", "--new-demo",
          "--bundle", "--edit", "--loop", "--clock", "--msaa", "--rocket", "--help", "--version"}) {
        // The newline and two spaces tie the match to the start of an indented line, so an option
        // merely mentioned in another one's description does not count.
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    EXPECT_NE(help.find("DEMO_DIR"), std::string::npos);
}

// The manual page describes every option that --help lists.
TEST(ParseOptionsTest, ManualPageCoversEveryOptionOfTheHelp) {
    const std::string manual =
        testing_support::ReadFile(testing_support::SourceDir() / "docs/QuorinPlayerSmall.1");
    // An empty page would fail every lookup below, so the test stops here with the one cause.
    ASSERT_FALSE(manual.empty());
    std::istringstream help(HelpText("QuorinPlayerSmall"));
    int options = 0;
    for (std::string line; std::getline(help, line);) {
        // rfind with position 0 tests whether the line begins with the text. Headings and
        // continuation lines are skipped this way.
        if (line.rfind("  --", 0) != 0) {
            continue;
        }
        // The search starts at 2 to get past the indentation, whose blank would otherwise be found
        // first. A line such as "  --start SECONDS" has its next blank at 9, and 9 - 2 = 7
        // characters give "--start". When nothing follows the option, the huge count from npos
        // makes substr take the rest of the line.
        const std::string option = line.substr(2, line.find_first_of(" =", 2) - 2);
        std::string roff; // "--new-demo" is written "\-\-new\-demo" in roff
        for (const char c : option) {
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        // An entry of the option list: ".TP", then the option in bold (with its value).
        const bool entry = manual.find(".TP\n.B " + roff + "\n") != std::string::npos ||
                           manual.find(".TP\n.BI " + roff + " ") != std::string::npos;
        EXPECT_TRUE(entry) << option;
        ++options;
    }
    // Without this lower bound the test would pass with nothing compared if the help's indentation
    // changed and no line matched.
    EXPECT_GE(options, 9);
    for (const char* section : {"OPTIONS", "KEYS", "EXIT STATUS", "FILES", "ENVIRONMENT"}) {
        EXPECT_NE(manual.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
    }
}

} // namespace

namespace {

TEST(ParseOptionsTest, SizeRangeJobsAndWhatACaptureWrites) {
    ParsedOptions parsed = Parse({"--size", "1920x1080", "demo"});
    ASSERT_EQ(parsed.action, OptionsAction::Run) << parsed.error;
    EXPECT_EQ(parsed.options.width, 1920);
    EXPECT_EQ(parsed.options.height, 1080);
    EXPECT_EQ(parsed.options.firstFrame, -1); // the whole capture by default
    EXPECT_EQ(parsed.options.jobs, 0);        // one per processor
    EXPECT_TRUE(parsed.options.png);
    EXPECT_TRUE(parsed.options.video);

    // 1 and 32768 are both accepted as sides of a picture; 32769 is refused in the next test. The
    // last frame is stored as given, 299, not turned into a count.
    parsed = Parse({"--capture=out", "--fps=30", "--size=1x32768", "--frames=150:299", "--jobs=4",
                    "--no-png", "--no-video"});
    ASSERT_EQ(parsed.action, OptionsAction::Run) << parsed.error;
    EXPECT_EQ(parsed.options.width, 1);
    EXPECT_EQ(parsed.options.height, 32768);
    EXPECT_EQ(parsed.options.firstFrame, 150);
    EXPECT_EQ(parsed.options.lastFrame, 299);
    EXPECT_EQ(parsed.options.jobs, 4);
    EXPECT_FALSE(parsed.options.png);
    EXPECT_FALSE(parsed.options.video);
}

TEST(ParseOptionsTest, MalformedSizesRangesAndJobsSayWhat) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // --frames and --jobs are refused outside a capture, so rows about their values start from a
    // valid one; otherwise the error would be about --capture.
    const std::vector<std::string> capture = {"--capture", "out", "--fps", "30"};
    // more is taken by value, so the insertion changes only the copy. The capture words go in
    // front, which leaves the words under test at the end.
    const auto with = [&capture](std::vector<std::string> more) {
        more.insert(more.begin(), capture.begin(), capture.end());
        return more;
    };
    // At 30 frames a second, frame 999999999 falls some 33 million seconds in, past the limit of
    // 1000000, so that row expects the time to be named. The row ending in 1000000000 expects the
    // range itself to be quoted. Where a limit is exceeded, as with 32769 or 1025, the message
    // must name the limit.
    const Case cases[] = {
        {{"--size", "1920"}, "1920"},
        {{"--size", "0x600"}, "0x600"},
        {{"--size", "800x-600"}, "800x-600"},
        {{"--size", "32769x100"}, "32768"},
        {{"--size", "800X600"}, "800X600"},
        {{"--size", " 800x600"}, "WIDTHxHEIGHT"},
        {with({"--frames", "10"}), "FIRST:LAST"},
        {with({"--frames", "10:9"}), "10:9"},
        {with({"--frames", "-1:9"}), "-1:9"},
        {with({"--frames", "1:1000000000"}), "1:1000000000"},
        // Frame times stay within the times --start takes.
        {with({"--frames", "0:999999999"}), "past 1000000 seconds"},
        {with({"--jobs", "0"}), "--jobs"},
        {with({"--jobs", "many"}), "many"},
        {with({"--jobs", "1025"}), "1024"},
        {{"--frames", "0:9"}, "--capture"},
        {{"--jobs", "2"}, "--capture"},
        {{"--no-png"}, "--capture"},
        {{"--no-video"}, "--capture"},
        {{"--no-png=yes"}, "--no-png"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = Parse(c.args);
        // The last word labels the row, since the capture rows all begin with the same four.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(parsed.action, OptionsAction::Error);
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << parsed.error;
    }
}

TEST(ParseOptionsTest, HelpHasALineForEachCaptureAtScaleOption) {
    const std::string help = HelpText("QuorinPlayerSmall");
    // The earlier help test does not list these options, so a new option has to be added to one of
    // the two lists to be checked.
    for (const char* option : {"--size", "--frames", "--jobs", "--no-png", "--no-video"}) {
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
    }
}

} // namespace
