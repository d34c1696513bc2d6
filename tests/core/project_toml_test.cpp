// demo.toml: read with its lines, written from a project and back, and every mistake an author
// can make told once with its line.
#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/project.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The message a fatal mistake gives, or "" when the text reads.
std::string MistakeOf(const std::string& toml) {
    try {
        ParseTomlProject(toml, "demo.toml");
    } catch (const TIOError& error) {
        // A wrong code is only recorded as a failure, so the detail is still returned and the
        // caller's own comparison runs as well. An exception of another type is not caught here
        // and fails the calling test.
        EXPECT_EQ(error.Code(), kMalformedProject);
        return error.Detail();
    }
    return "";
}

// Converts `project` to TOML and back, and that to demo.dmo and back: each must equal it.
void ExpectRoundTrip(const TProject& project) {
    const std::string toml = WriteTomlProject(project);
    const TProject fromToml = ParseTomlProject(toml, "demo.toml");
    // The two texts put the same entry on different lines, so equality of projects cannot rest on
    // line numbers; a test that cares about them checks Line by itself.
    EXPECT_EQ(fromToml, project) << toml;
    // Made from fromToml rather than from `project`, so whatever the TOML step lost would be
    // missing here too and show in the comparison below.
    const std::string dmo = WriteDmoProject(fromToml);
    EXPECT_EQ(ReadProjectText(dmo, "demo.dmo"), project) << dmo;
    // And the demo.dmo written from it is written again the same.
    EXPECT_EQ(WriteDmoProject(ReadProjectText(dmo, "demo.dmo")), dmo);
}

TEST(TomlProject, TheAuthorsFormReadsWithItsLines) {
    const TProject project = ParseTomlProject(R"(# A demo
title = "Cube Field"
plugins = 'plugins\'
tempo = { bpm = 120, rows_per_beat = 8 }
load = ["models loadModel data/ship.3ds"]     # the data stack

[instances]
stage = "stagehand"
cubes = "prismlawn"
"a b" = "recorder"

[[layer]]
name = "field"
lines = ["cubes draw2 0", "Call other"]
blocks = [[0, 32], ["16 beats", "64 rows"], [0.00625, "250 ms"], ["3 ticks", "4 tick"]]
block_info = ["cubes"]

[[layer]]
name = "end"
lines = ["Exit"]
blocks = [[30, 30]]
)",
                                              "demo.toml");
    EXPECT_EQ(project.Title, "Cube Field");
    // The path stands in single quotes in the TOML, where a backslash is an ordinary character; in
    // double quotes it would begin an escape.
    EXPECT_EQ(project.PluginPath, "plugins\\");
    // The text has no header_flag key, so this is the value a project gets when the key is left
    // out.
    EXPECT_TRUE(project.HeaderFlag);
    // One entry in `load` gives two here: the tempo table is turned into a Tempo command of its
    // own, placed ahead of the commands of `load` and carrying the line of the tempo key.
    ASSERT_EQ(project.DataStack.size(), 2u);
    EXPECT_EQ(project.DataStack[0].Text, "Tempo 120,8");
    EXPECT_EQ(project.DataStack[0].Line, 4);
    EXPECT_EQ(project.DataStack[1].Text, "models loadModel data/ship.3ds");
    EXPECT_EQ(project.DataStack[1].Line, 5);
    // In the order written, not the table's.
    ASSERT_EQ(project.Instances.size(), 3u);
    EXPECT_EQ(project.Instances[0].Name, "stage");
    EXPECT_EQ(project.Instances[0].Line, 8);
    EXPECT_EQ(project.Instances[1].Name, "cubes");
    EXPECT_EQ(project.Instances[2].Name, "a b");
    EXPECT_EQ(project.Instances[2].Plugin, "recorder");
    ASSERT_EQ(project.Layers.size(), 2u);
    const TProjectLayer& field = project.Layers[0];
    EXPECT_EQ(field.Name, "field");
    // The line of the name key, not of the [[layer]] heading one line above it.
    EXPECT_EQ(field.Line, 13);
    ASSERT_EQ(field.Content.size(), 2u);
    EXPECT_EQ(field.Content[1].Text, "Call other");
    EXPECT_EQ(field.Content[1].Line, 14);
    // Times become ticks of 6.25 ms, 160 to the second. 32 s is 5120; 16 beats are 8 s, so 1280;
    // 64 rows at 8 rows per beat are 8 beats or 4 s, so 640; 250 ms is 40. The second block ends
    // before it starts and is kept as written. The unit is taken as "tick" as well as "ticks".
    const std::vector<TProjectBlock> blocks = {
        {0, 5120}, {1280, 640}, {1, 40}, {3, 4}}; // 16 beats at 120 BPM: 8 s; 64 rows: 4 s
    // The expected blocks carry no line numbers, and this holds because comparing blocks leaves
    // Line out; the next check covers it.
    EXPECT_EQ(field.Blocks, blocks);
    EXPECT_EQ(field.Blocks[0].Line, 15);
    EXPECT_EQ(field.BlockContent[0].Text, "cubes");
    EXPECT_EQ(project.Layers[1].Blocks[0].StartPos, 4800);
}

TEST(TomlProject, SecondsOnTheGridAreWrittenExactly) {
    const struct {
        int32_t ticks;
        const char* seconds;
    } cases[] = {{0, "0"},
                 {1, "0.00625"},
                 {160, "1"},
                 {-3, "-0.01875"},
                 {5120, "32"},
                 {17, "0.10625"},
                 {2147483647, "13421772.79375"},
                 {-2147483647 - 1, "-13421772.8"}};
    for (const auto& c : cases) {
        // A tick is 1/160 s, or 0.00625 s, so five decimals hold any tick count exactly. Trailing
        // zeros and a bare decimal point are dropped: 17 ticks give 0.10625, 160 give 1.
        EXPECT_EQ(TicksAsSeconds(c.ticks), c.seconds);
        // Whole seconds such as 1 reach the parser as TOML integers and the others as floats, so
        // both kinds of number are read here. The largest values also show that going through
        // seconds loses no tick at either end of int32_t.
        const TProject project = ParseTomlProject(
            std::string("[[layer]]\nname = 'a'\nblocks = [[") + c.seconds + ", 0]]\n", "t.toml");
        EXPECT_EQ(project.Layers[0].Blocks[0].StartPos, c.ticks) << c.seconds;
    }
}

// Projects as the tests and the file-format description write them, with what the TOML form
// must carry: empty entries, empty names, texts with quotes and backslashes, a Tempo line,
// negative and reversed blocks, a false header flag and the ignored header texts.
const char* const kProjects[] = {
    "version2\n1\n0\n0\nSelectPlugin prismlawn\n\n\nplugins\\\n\nCube Field\n1\n"
    "background\n0\n0\n-1\ncubes draw 16\n0\n3200\nmain\n-1\n0\n0\n160\n1600\ncubes\n"
    "0\ncubes\nprismlawn\n",
    "0\n-1\n0\n\n\n\n\nT\n-1\n-1\n",
    "0\n-1\n0\n\n\n\n\nT\n",
    "0\n1\n0\nTempo 128.5,4\n\n\nnotes \"quoted\"\nlibs/\nthird 'text'\nIt's \\ \"x\"\n"
    "2\n\n0\n0\n0\n\n\n0\n0\n\n"
    "dup\n1\n1\n-1\nDoStack dup\n  Exit\t\n-5\n-1\n100\n50\n"
    "dup\n-1\n-1\n-1\n"
    "3\n\nrecorder\nfirst\n\nspaced name\nrecorder\n#hash\nx=y\n",
    "version2\n256\n0\n$10\n\n\n\n\n\nTitle\n0\nx\n0\n0\n0\nSendBlockInfo a 1,2,3\n0\n0\n\n-1\n",
    // Tempo lines the `tempo` key cannot give back: each stays a start-up command.
    "0\n0\n0\nTempo 120,2000000\n\n\n\n\nT\n",
    "0\n0\n0\nTempo 120, 8\n\n\n\n\nT\n",
    "0\n0\n0\nTempo 128.50,4\n\n\n\n\nT\n",
    "0\n0\n0\nTempo 200000,4\n\n\n\n\nT\n",
};

TEST(TomlProject, ProjectsGoToTomlAndBackFieldForField) {
    for (const char* text : kProjects) {
        SCOPED_TRACE(text);
        // The project read from the demo.dmo text is the reference; the text itself need not come
        // back letter for letter.
        ExpectRoundTrip(ReadProjectText(text, "demo.dmo"));
    }
}

TEST(TomlProject, EveryProjectOfTheTreeGoesToTomlAndBack) {
    size_t files = 0;
    for (const char* folder : {"examples", "player/starter", "fuzz/seeds/project"}) {
        for (const auto& entry :
             fs::recursive_directory_iterator(testing_support::SourceDir() / folder)) {
            // The tree holds projects in both forms, and ReadAnyProject takes either one. Any
            // .toml file put under these folders is therefore read as a project by this test.
            if (entry.path().extension() != ".dmo" && entry.path().extension() != ".toml") {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            TProject project;
            try {
                project = ReadAnyProject(entry.path().string());
            } catch (const TIOError& error) {
                // A seed may be damaged on purpose.
                EXPECT_NE(entry.path().string().find("seeds"), std::string::npos);
                // A seed that does not read is left out of the count, so it cannot help to reach
                // the minimum at the end.
                continue;
            }
            ExpectRoundTrip(project);
            ++files;
        }
    }
    // Without this the test would pass with nothing compared, for example if the folders held no
    // project or each one failed to read.
    EXPECT_GE(files, 4u);
}

// The examples are written as demo.toml; the build writes their demo.dmo from it.
TEST(TomlProject, TheExamplesDemoDmoIsTheirDemoToml) {
    for (const char* example : {"cubefield", "showcase", "plugin-template/demo"}) {
        SCOPED_TRACE(example);
        const fs::path toml = testing_support::SourceDir() / "examples" / example / "demo.toml";
        const fs::path dmo = testing_support::BuildDir() / "examples" / example / "demo.dmo";
        // A missing file ends the whole test at once, the remaining examples included, since there
        // would be nothing to compare. The build has to stage the examples before this test runs.
        ASSERT_TRUE(fs::exists(dmo)) << dmo;
        EXPECT_EQ(ReadAnyProject(dmo.string()), ReadAnyProject(toml.string()));
        // The source folder must hold no demo.dmo of its own beside demo.toml, or there would be
        // two sources that could drift apart.
        EXPECT_FALSE(fs::exists(toml.parent_path() / "demo.dmo"));
    }
}

TEST(TomlProject, WhatTheTomlFormCannotHoldIsSaid) {
    TProject project =
        ReadProjectText("0\n-1\n0\n\n\n\n\n\xe9t\xe9\n-1\n1\na\nx\na\ny\n\nstray\n", "demo.dmo");
    std::vector<std::string> said;
    // Losses do not stop the conversion: the writer adds a message for each to the list it is
    // given. The list may be left out, as in ExpectRoundTrip.
    const TProject back = ParseTomlProject(WriteTomlProject(project, &said), "demo.toml");
    // The byte E9 is é in Latin-1 and becomes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(back.Title, "\xc3\xa9t\xc3\xa9");
    ASSERT_EQ(back.Instances.size(), 1u);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "demo.dmo: a text that is not UTF-8 was read as Latin-1",
                        "demo.dmo:13: instance 'a' is declared again; that record makes no "
                        "instance and is left out",
                        "demo.dmo:16: 1 line(s) after the instance section, never read, are left "
                        "out"}));
    // A line break has no place in demo.dmo.
    project.DataStack = {{"a\nb", 7}};
    // Each entry of demo.dmo takes one line, so a text with a break would be read back as two
    // entries and shift everything after it. The writer throws instead of writing such a file.
    EXPECT_EQ(IOErrorOf([&] { WriteDmoProject(project); }), kMalformedProject);
}

TEST(TomlProject, AuthorMistakesAreToldWithTheirLine) {
    const struct {
        const char* what;
        const char* toml;
        const char* said;
    } cases[] = {
        {"TOML syntax", "title = \"T\"\nplugins = \n",
         "demo.toml:2: Error while parsing key-value pair: expected value, saw '\\n'"},
        {"a misspelt key", "title = 'T'\ntitel = 'U'\n",
         "demo.toml:2: unknown key 'titel'; did you mean 'title'?"},
        {"a misspelt layer key", "[[layer]]\nname = 'a'\nblcks = [[0, 1]]\n",
         "demo.toml:3: unknown key 'blcks' in a [[layer]]; did you mean 'blocks'?"},
        {"a key nowhere near", "colour = 'red'\n",
         "demo.toml:1: unknown key 'colour'; the keys are title, plugins, tempo, load, "
         "instances, layer, header_flag, header_text1, header_text3"},
        {"an instance named twice", "[instances]\ncubes = 'a'\ncubes = 'b'\n",
         "demo.toml:3: Error while parsing key-value pair: cannot redefine existing string "
         "'cubes' (a key, an instance or a table named twice)"},
        {"a time off the grid", "[[layer]]\nname = 'a'\nblocks = [[0, 0.01]]\n",
         "demo.toml:3: a block's end of layer 'a' is not on the timeline's grid of 6.25 ms; the "
         "nearest times are 0.00625 s and 0.0125 s"},
        {"beats without a tempo", "[[layer]]\nname = 'a'\nblocks = [['4 beats', 8]]\n",
         "demo.toml:3: a block's start of layer 'a' is in beats, which need a tempo: add tempo = "
         "{ bpm = 120, rows_per_beat = 8 } at the top"},
        {"an unknown unit", "[[layer]]\nname = 'a'\nblocks = [[0, '8 bars']]\n",
         "demo.toml:3: a block's end of layer 'a': unknown unit 'bars'; the units are s, ms, "
         "beats, rows and ticks"},
        {"a block that is no pair", "[[layer]]\nname = 'a'\nblocks = [0, 32]\n",
         "demo.toml:3: each block of layer 'a' is a pair [start, end], in seconds or a time"},
        {"a layer without a name", "[[layer]]\nlines = ['Exit']\n",
         "demo.toml:1: layer 1 has no name = \"...\""},
        {"a command that is no text", "load = ['a', 3]\n",
         "demo.toml:1: each entry of load must be a text in quotes"},
        {"lines that are no list", "[[layer]]\nname = 'a'\nlines = 'Exit'\n",
         "demo.toml:3: lines of layer 'a' must be a list of texts: [\"...\", \"...\"]"},
        {"a line break in a command", "load = [\"a\\nb\"]\n",
         "demo.toml:1: each entry of load holds a line break: each command is a text of its "
         "own"},
        {"a tempo without bpm", "tempo = { rows_per_beat = 4 }\n",
         "demo.toml:1: tempo needs its bpm: tempo = { bpm = 120, rows_per_beat = 8 }"},
        {"a misspelt tempo key", "tempo = { bpm = 120, rows = 4 }\n",
         "demo.toml:1: unknown key 'rows' in tempo; did you mean 'rows_per_beat'?"},
        {"a time past the timeline", "[[layer]]\nname = 'a'\nblocks = [[0, 1e12]]\n",
         "demo.toml:3: a block's end of layer 'a' lies beyond the timeline's end (about 155 "
         "days)"},
    };
    // Messages are compared whole, line number included. The grid case gives 0.01 / 0.00625 = 1.6
    // ticks, hence the neighbours at 1 and 2 ticks, 0.00625 s and 0.0125 s. The timeline ends at
    // 2147483647 ticks, about 13.4 million seconds or 155 days.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A text that reads without a mistake gives "" and so fails here too.
        EXPECT_EQ(MistakeOf(c.toml), c.said);
    }
}

// Letters beyond ASCII where blank space may stand are read as letters: a title carries them
// after a line-ending backslash, and a key or a document starting with one is told as a mistake.
TEST(TomlProject, LettersWhereBlankSpaceMayStandAreNoBlanks) {
    // U+00A7, U+3001 and U+FB30 lie in the three ranges the reader's blank test once missed.
    for (const char* letter : {"\u00a7", "\u3001", "\ufb30", "\u032a"}) {
        SCOPED_TRACE(letter);
        // A backslash at the end of a line drops the blanks that follow, up to the next other
        // character. Were the letter taken for a blank, it would vanish and the title would be
        // just "x".
        const TProject project = ParseTomlProject(
            std::string("title = \"\"\"\\\n  ") + letter + " x\"\"\"\n", "demo.toml");
        EXPECT_EQ(project.Title, std::string(letter) + " x");
        EXPECT_NE(MistakeOf(std::string(letter) + " = 1\n"), "");
        // A line with nothing but blanks is valid, so a letter taken for a blank would let this
        // text read and MistakeOf would return "".
        EXPECT_NE(MistakeOf(std::string("title = 'T'\n") + letter + "\n"), "");
    }
}

// The mistakes that leave a demo to play are told by its load, once each, with the line.
class TomlLoad : public DemoFolderTest {};

TEST_F(TomlLoad, WarningsOfTheLoadNameTheTomlLines) {
    dir.Write("demo.toml", "plugins = 'plugins/'\n"
                           "[instances]\n"
                           "rec = 'recorder'\n"
                           "gone = 'nosuch'\n"
                           "[[layer]]\n"
                           "name = 'a'\n"
                           "lines = ['rec draw x']\n"
                           "blocks = [[2, 1], [4, 8], [6, 9]]\n"
                           "[[layer]]\n"
                           "name = 'a'\n"
                           "lines = ['Exit']\n"
                           "blocks = [[30, 30]]\n");
    TDemo demo;
    // The count runs on across the tests of one process, so what this load says is found as the
    // difference from here.
    const uint64_t before = DiagnosticCount();
    // Captured only to keep the expected warnings out of the test's output; the checks below use
    // the list of diagnostics instead.
    testing::internal::CaptureStderr();
    demo.LoadProject("demo.toml");
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> all = RecentDiagnostics();
    // Takes the newest messages from the end of the list: with 4 said since `before`, the last 4.
    // The minimum keeps the start inside the list should more have been said than it holds.
    const std::vector<std::string> said(all.end() - static_cast<std::ptrdiff_t>(std::min<uint64_t>(
                                                        DiagnosticCount() - before, all.size())),
                                        all.end());
    // rfind with position 0 tests whether the line starts with the text. The count must be exactly
    // 1, so a warning told twice fails just like one never told.
    const auto toldOnce = [&said](const std::string& start) {
        return std::count_if(said.begin(), said.end(), [&start](const std::string& line) {
                   return line.rfind("quorin: " + start, 0) == 0;
               }) == 1;
    };
    EXPECT_TRUE(toldOnce("demo.toml:4: ")) << testing::PrintToString(said); // nosuch
    EXPECT_TRUE(toldOnce("demo.toml:8: block 0 of layer 'a' (320 to 160) ends at"))
        << testing::PrintToString(said);
    // Block 2 runs from 960 to 1440 ticks and so starts inside block 1, which covers 640 to 1280.
    EXPECT_TRUE(toldOnce("demo.toml:8: block 2 of layer 'a'")) << testing::PrintToString(said);
    EXPECT_TRUE(toldOnce("demo.toml:10: a second layer named 'a'")) << testing::PrintToString(said);
    // The instance whose plug-in was not found does not stop the load: the other one is there and
    // usable.
    EXPECT_EQ(demo.Instances->IndexOf("rec"), 0);
    EXPECT_EQ(demo.Layers->Items(0).ContentLine(0), 7);
}

} // namespace
