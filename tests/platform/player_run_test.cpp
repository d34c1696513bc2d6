// Whole runs of QuorinPlayerSmall that play: the frames and what the plug-ins are told in each,
// the ways a run ends (Exit in the start-up commands or in a layer), and the troubles a run tells
// and plays on through (a huge title, music that cannot play, a cut plug-in library, a plug-in's
// argument mistake).
#include "tests/platform/player_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

// The window's part (the cut, the title refreshes that wait for frames) is checked in the
// shell's own tests; this is the whole run with a hostile title line.
TEST_F(PlayerRunTest, AHugeTitleIsReportedOnceAndTheRunGoesOn) {
    Project project;
    project.title = std::string(3 << 20, 'T');
    project.layers = {{"draws", {"rec draw x"}, {{0, 100000}}, {}},
                      {"stop", {"Exit"}, {{160, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }

    const ProcessResult result = Run();
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 500);
    const std::string said = "quorin: the title in demo.dmo is 3145728 bytes long; the window "
                             "shows its first 256\n";
    const size_t at = result.err.find(said);
    EXPECT_NE(at, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(said, at + 1), std::string::npos) << "said twice";
    // Frames ran up to the Exit at 1 s.
    EXPECT_GE(LastFrameTime(Log()), 1000);
}

TEST_F(PlayerRunTest, WindowSystemThatCannotStartIsReportedAndEndsWithZero) {
    Project project;
    project.layers = {{"main", {}, {{0, 100}}, {}}};
    dir_.Write("demo.dmo", project.Text());
    const ProcessResult result = Run({"SDL_VIDEODRIVER=no-such-driver"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "quorin: video start-up failed: no-such-driver not available\n"
                          "Error: Failed to register the window class!\n");
}

TEST_F(PlayerRunTest, ExitInTheDataStackRendersOneFrame) {
    Project project;
    project.dataStack = {"Exit"};
    project.layers = {{"main", {"rec alpha 1"}, {{0, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }

    const ProcessResult result = Run();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> log = Log();
    EXPECT_EQ(CountStarting(log, "setTimeDLL("), 1);
    EXPECT_EQ(CountStarting(log, "alpha("), 0);
    // Exit leaves the demo alone: the plug-in is never freed.
    EXPECT_EQ(CountStarting(log, "FreeDLL("), 0);

    // The plug-in got the window's id as its device context, before the project's commands.
    ASSERT_FALSE(log.empty());
    ASSERT_TRUE(StartsWith(log[0], "InitDLL(")) << log[0];
    const std::string id = log[0].substr(8, log[0].size() - 9);
    EXPECT_GT(std::stoi(id), 0) << log[0];
}

TEST_F(PlayerRunTest, LayerRunningExitEndsTheRunAfterOneMoreFrame) {
    Project project;
    project.layers = {{"main", {"rec alpha 1", "Exit"}, {{0, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }

    const ProcessResult result = Run();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> log = Log();
    // The frame that runs Exit, then one more frame that posts the quit request.
    EXPECT_EQ(CountStarting(log, "alpha("), 2);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "alpha(1)");
}

TEST_F(PlayerRunTest, EveryFrameSendsTheTimeBeforeLayersAndNoLayerRunsBefore250ms) {
    Project project;
    // Layer commands from the clock's start to 1 s (160 ticks); Exit from 2 s on.
    project.layers = {{"draws", {"rec draw x"}, {{0, 160}}, {}},
                      {"stop", {"Exit"}, {{320, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }

    const ProcessResult result = Run();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> log = Log();

    // Split the log into frames, each starting with its setTimeDLL line.
    struct Frame {
        int time;
        std::vector<std::string> calls;
    };
    std::vector<Frame> frames;
    for (const std::string& line : log) {
        if (StartsWith(line, "setTimeDLL(")) {
            frames.push_back({TimeOf(line), {}});
        } else if (!frames.empty()) {
            frames.back().calls.push_back(line);
        } else {
            // Before the first frame: only the load (InitDLL, Init lines).
            EXPECT_FALSE(StartsWith(line, "draw(")) << line;
        }
    }
    ASSERT_GE(frames.size(), 3u);
    int previous = frames.front().time;
    EXPECT_GE(previous, 0);
    EXPECT_LT(previous, 250);
    const std::vector<std::string> draws = {"ExecuteDLL(draw)", "draw(x)"};
    for (const Frame& frame : frames) {
        EXPECT_GE(frame.time, previous) << "the clock went back";
        previous = frame.time;
        // Position 20 * (t div 125): layers run from 250 ms; the draws layer until 1124 ms.
        if (frame.time < 250 || frame.time >= 1125) {
            EXPECT_TRUE(frame.calls.empty()) << "at " << frame.time << " ms: " << frame.calls[0];
        } else {
            EXPECT_EQ(frame.calls, draws) << "at " << frame.time << " ms";
        }
    }
    EXPECT_GE(frames.back().time, 2000);
}

// A soundtrack that cannot be played is told once; the timeline runs without it to its Exit.
TEST_F(PlayerRunTest, MusicThatCannotPlayIsToldOnceAndTheDemoPlaysSilently) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string said; // the start of the one line
    };
    const Case cases[] = {
        {"a folder", [this] { fs::create_directory(dir_ / "music.mp3"); },
         "quorin: no music: 'music.mp3' is not a file (a folder); the demo plays silently\n"},
        {"an empty file", [this] { dir_.Write("music.mp3", ""); },
         "quorin: cannot play music 'music.mp3': "},
        {"text", [this] { dir_.Write("music.mp3", "la la la\n"); },
         "quorin: cannot play music 'music.mp3': "},
        {"a PNG picture",
         [this] { dir_.Write("music.mp3", std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR"); },
         "quorin: cannot play music 'music.mp3': "},
    };
    Project project;
    project.layers = {{"draws", {"rec draw x"}, {{0, 100000}}, {}},
                      {"stop", {"Exit"}, {{160, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        fs::remove(dir_ / "recorder.log");
        const ProcessResult result = Run();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Nothing but that line (and the window's full-screen switch that the offscreen driver
        // refuses).
        const std::string fullScreen = "Error: Unable to switch to fullscreen!\n";
        std::string err = result.err;
        if (err.rfind(fullScreen, 0) == 0) {
            err.erase(0, fullScreen.size());
        }
        EXPECT_EQ(err.rfind(c.said, 0), 0u) << result.err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << result.err;
        EXPECT_NE(err.find("the demo plays silently\n"), std::string::npos) << result.err;
        // The timeline went on to the Exit at 1 s.
        EXPECT_GE(LastFrameTime(Log()), 1000);
        fs::remove_all(dir_ / "music.mp3");
    }
}

// A plug-in library cut short inside what the loader maps (a copy that stopped half-way) once
// ended --check and the play with SIGBUS inside dlopen. Now it is told, and the run goes on
// without the plug-in.
TEST_F(PlayerRunTest, ACutPlugInLibraryIsToldAndTheRunGoesOn) {
    Project project;
    project.dataStack = {"Exit"};
    project.layers = {{"main", {"rec alpha 1"}, {{0, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }
    std::string library = testing_support::ReadFile(dir_ / "plugins/recorder.so");
    const uint64_t end = testing_support::ElfSegmentsEnd(library);
    ASSERT_GT(end, 0u);
    library.resize(end * 4 / 10);
    dir_.Write("plugins/recorder.so", library);
    const std::string told = "quorin: demo.dmo:20: cannot load plug-in 'plugins\\recorder': "
                             "plugins/recorder.so is cut short: ";

    const ProcessResult check = Check();
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.err.rfind(told, 0), 0u) << check.err;
    const ProcessResult play = Run();
    EXPECT_EQ(play.exitCode, 0) << play.err;
    EXPECT_NE(play.err.find("plugins/recorder.so is cut short: "), std::string::npos) << play.err;
    EXPECT_FALSE(fs::exists(dir_ / "recorder.log")) << "the plug-in never ran";
}

// A stagehand mistake in a layer line is told once, naming the demo.dmo line it stands on.
TEST_F(PlayerRunTest, AStagehandMistakeNamesItsDemoLine) {
    const fs::path built = testing_support::BuildDir() / "plugins";
    if (!fs::exists(built / "stagehand.so")) {
        GTEST_SKIP() << "stagehand is not built";
    }
    fs::create_directories(dir_ / "plugins");
    for (const char* file : {"stagehand.so", "stagehand.inf"}) {
        fs::copy_file(built / file, dir_ / "plugins" / file);
    }
    Project project;
    // Lines 16 and 17: the layer's two content lines.
    project.layers = {{"main", {"stage color 1,x,0", "stage colour 1,0,0"}, {{0, 100000}}, {}},
                      {"stop", {"Exit"}, {{800, 100000}}, {}}};
    project.instances = {{"stage", "stagehand"}};
    dir_.Write("demo.dmo", project.Text());
    const ProcessResult result = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--capture", (dir_ / "out").string(), "--fps", "10", "--jobs", "1",
         "--no-video"},
        dir_.Path(), {"SDL_VIDEODRIVER=offscreen", "QUORIN_MESSAGES=stderr"}, 60);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto count = [](const std::string& err, const std::string& text) {
        size_t n = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(result.err, "quorin: demo.dmo:16: stagehand: color \"1,x,0\""), 1u)
        << result.err;
    EXPECT_EQ(count(result.err, "quorin: demo.dmo:17: stagehand: "), 1u) << result.err;
    // The check tells the misspelt method once: the player names it, with the nearest method,
    // and stagehand does not tell it again.
    const ProcessResult check = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--check"}, dir_.Path(),
        {"SDL_VIDEODRIVER=offscreen", "QUORIN_MESSAGES=stderr"}, 60);
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(count(check.err, "colour"), 1u) << check.err;
    EXPECT_EQ(count(check.err, "demo.dmo:17: instance 'stage' (plug-in 'plugins\\stagehand') "
                               "has no method 'colour'; did you mean 'color'?"),
              1u)
        << check.err;
}

} // namespace
