// The command line read into settings: what each option sets, and what is refused.

#include "player/shell/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    const ParsedOptions started = Parse({"--loop=10:20", "--start", "3", "--clock", "ticks"});
    ASSERT_EQ(started.action, OptionsAction::Run) << started.error;
    EXPECT_EQ(started.options.startMs, 3000);
    EXPECT_FALSE(started.options.musicClock);
}

TEST(ParseOptionsTest, DoubleDashMakesTheNextWordTheFolder) {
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
    struct Case {
        const char* text;
        bool ok;
        int32_t ms;
    };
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
        int32_t ms = -7;
        EXPECT_EQ(ParseSeconds(c.text, ms), c.ok);
        if (c.ok) {
            EXPECT_EQ(ms, c.ms);
        }
    }
}

TEST(ParseOptionsTest, MalformedCommandLinesAreErrorsThatSayWhat) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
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
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = Parse(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(parsed.action, OptionsAction::Error);
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << parsed.error;
    }
}

TEST(ParseOptionsTest, HelpHasOneLineForEveryOption) {
    const std::string help = HelpText("QuorinPlayerSmall");
    for (const char* option : {"--windowed", "--start", "--capture", "--fps", "--duration",
                               "--edit", "--loop", "--clock", "--help", "--version"}) {
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    EXPECT_NE(help.find("DEMO_DIR"), std::string::npos);
}

} // namespace
