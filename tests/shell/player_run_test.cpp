// Whole runs of QuorinPlayerSmall on demo folders made here, with no display (SDL's offscreen
// driver), dummy audio and messages on standard error. The recording plug-in's log shows what
// the plug-ins were told, frame by frame.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::TempDir;

struct Layer {
    std::string name;
    std::vector<std::string> content;
    std::vector<std::pair<int, int>> blocks; // ticks
    std::vector<std::string> blockContent;
};

struct Project {
    std::vector<std::string> dataStack = {""};
    std::vector<Layer> layers;
    std::vector<std::pair<std::string, std::string>> instances; // name, plug-in
    std::string title = "Test Demo";

    std::string Text() const {
        std::ostringstream out;
        out << "version2\n1\n" << dataStack.size() - 1 << "\n0\n";
        for (const std::string& line : dataStack) {
            out << line << "\n";
        }
        out << "\n\nplugins\\\n\n" << title << "\n";
        out << static_cast<int>(layers.size()) - 1 << "\n";
        for (const Layer& layer : layers) {
            out << layer.name << "\n"
                << static_cast<int>(layer.content.size()) - 1 << "\n"
                << static_cast<int>(layer.blocks.size()) - 1 << "\n"
                << static_cast<int>(layer.blockContent.size()) - 1 << "\n";
            for (const std::string& line : layer.content) {
                out << line << "\n";
            }
            for (const auto& [start, end] : layer.blocks) {
                out << start << "\n" << end << "\n";
            }
            for (const std::string& name : layer.blockContent) {
                out << name << "\n";
            }
        }
        out << static_cast<int>(instances.size()) - 1 << "\n";
        for (const auto& [name, plugin] : instances) {
            out << name << "\n" << plugin << "\n";
        }
        return out.str();
    }
};

fs::path RecorderLibrary() {
    return testing_support::BuildDir() / "tests" / "plugins" / "recorder.so";
}

class PlayerRunTest : public ::testing::Test {
protected:
    // Runs the player in the demo folder; later `env` entries win over the defaults.
    ProcessResult Run(const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "QUORIN_MESSAGES=stderr",
                                        "QUORIN_RECORDER_LOG=" + (dir_ / "recorder.log").string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return testing_support::RunProcess({QUORIN_PLAYER_PATH}, dir_.Path(), env, 60);
    }

    // Puts the recording plug-in into plugins/ and writes demo.dmo with an instance "rec".
    void WriteRecorderProject(Project project) {
        if (!fs::exists(RecorderLibrary())) {
            GTEST_SKIP() << "the recording plug-in is not built";
        }
        fs::create_directories(dir_ / "plugins");
        fs::copy_file(RecorderLibrary(), dir_ / "plugins" / "recorder.so");
        fs::copy_file(fs::path(RecorderLibrary()).replace_extension(".inf"),
                      dir_ / "plugins" / "recorder.inf");
        project.instances.emplace_back("rec", "recorder");
        dir_.Write("demo.dmo", project.Text());
    }

    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(testing_support::ReadFile(dir_ / "recorder.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    static bool StartsWith(const std::string& text, const std::string& prefix) {
        return text.rfind(prefix, 0) == 0;
    }
    static long CountStarting(const std::vector<std::string>& log, const std::string& prefix) {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& line) { return StartsWith(line, prefix); });
    }
    // The time of a "setTimeDLL(T)" line.
    static int TimeOf(const std::string& line) {
        return std::stoi(line.substr(std::string("setTimeDLL(").size()));
    }

    TempDir dir_;
};

TEST_F(PlayerRunTest, MissingProjectFileEndsWithErrorTwoBeforeAnyWindow) {
    const ProcessResult result = Run();
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // One report, the I/O error; a window set-up would have said more (the offscreen driver
    // has no 800 x 600 mode to switch to).
    EXPECT_EQ(result.err, "Error: I/O error 2\n");
}

TEST_F(PlayerRunTest, MalformedNumberEndsWithError106) {
    struct Case {
        const char* what;
        std::string dmo;
    };
    const Case cases[] = {
        {"header, in the pre-read", "version2\n1x\n"},
        {"layer section, in the full load", "1\n0\n0\n\n\n\nplugins\\\n\nT\nlots\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("demo.dmo", c.dmo);
        const ProcessResult result = Run();
        EXPECT_EQ(result.exitCode, 106) << result.err;
        EXPECT_NE(result.err.find("Error: I/O error 106"), std::string::npos) << result.err;
    }
}

TEST_F(PlayerRunTest, MethodListMissingWhenALayerCreatesAnInstanceEndsWithError2) {
    Project project;
    // From 500 ms a layer creates an instance of a plug-in whose method list is gone.
    project.layers = {
        {"main", {"rec alpha 1"}, {{0, 100000}}, {}},
        {"late", {"SelectPlugin listless", "Create late", "rec beta 1"}, {{80, 100000}}, {}},
        {"stop", {"Exit"}, {{320, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }
    fs::copy_file(dir_ / "plugins" / "recorder.so", dir_ / "plugins" / "listless.so");

    const ProcessResult result = Run();
    EXPECT_EQ(result.exitCode, 2) << result.err;
    const std::string box = "Error: I/O error 2\n";
    EXPECT_EQ(result.err.rfind(box), result.err.size() - box.size()) << result.err;
    // Nothing after the failed read: no further command, no further frame.
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "alpha(1)");
    EXPECT_EQ(CountStarting(log, "beta("), 0);
}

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
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_GE(TimeOf(*std::find_if(
                  log.rbegin(), log.rend(),
                  [](const std::string& line) { return StartsWith(line, "setTimeDLL("); })),
              1000);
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

} // namespace
