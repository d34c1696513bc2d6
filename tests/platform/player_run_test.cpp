// Whole runs of QuorinPlayerSmall on demo folders made here, with no display (SDL's offscreen
// driver), dummy audio and messages on standard error. The recording plug-in's log shows what
// the plug-ins were told, frame by frame.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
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
                                        "QUORIN_MESSAGES=stderr", RecorderLogSetting()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return testing_support::RunProcess({QUORIN_PLAYER_PATH}, dir_.Path(), env, 60);
    }
    // `QuorinPlayerSmall --check` in the demo folder, in the environment a user would give it:
    // a video driver that cannot work here, and no word on where messages go.
    ProcessResult Check() {
        return testing_support::RunProcess(
            {QUORIN_PLAYER_PATH, "--check"}, dir_.Path(),
            {"SDL_VIDEODRIVER=x11", "DISPLAY=", RecorderLogSetting()}, 60);
    }
    std::string RecorderLogSetting() const {
        return "QUORIN_RECORDER_LOG=" + (dir_ / "recorder.log").string();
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
    // The time the last frame of the run sent, or -1 when none ran.
    static int LastFrameTime(const std::vector<std::string>& log) {
        const auto last = std::find_if(log.rbegin(), log.rend(), [](const std::string& line) {
            return StartsWith(line, "setTimeDLL(");
        });
        return last == log.rend() ? -1 : TimeOf(*last);
    }

    TempDir dir_;
};

TEST_F(PlayerRunTest, MissingProjectFileEndsWithErrorTwoBeforeAnyWindow) {
    const ProcessResult result = Run();
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // What is missing, then the I/O error; a window set-up would have said more (the
    // offscreen driver has no 800 x 600 mode to switch to).
    EXPECT_EQ(result.err, "quorin: cannot read demo.dmo: not found\nError: I/O error 2\n");
}

TEST_F(PlayerRunTest, AHugePagesSettingOtherThanZeroOrOneIsToldAndTheRunGoesOn) {
    const struct {
        const char* setting;
        const char* said;
    } cases[] = {
        {"QUORIN_HUGE_PAGES=0", ""},
        {"QUORIN_HUGE_PAGES=1", ""},
        {"QUORIN_HUGE_PAGES=off", "QuorinPlayerSmall: QUORIN_HUGE_PAGES is 'off', neither 0 nor "
                                  "1: the heap asks for huge pages as without the setting\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = Run({c.setting});
        EXPECT_EQ(result.exitCode, 2) << c.setting << ": " << result.err;
        EXPECT_EQ(result.err, std::string(c.said) +
                                  "quorin: cannot read demo.dmo: not found\nError: I/O error 2\n")
            << c.setting;
    }
}

TEST_F(PlayerRunTest, MalformedNumberEndsWithError106) {
    struct Case {
        const char* what;
        std::string dmo;
        std::string place; // the line before the box
    };
    const Case cases[] = {
        {"header, in the pre-read", "version2\n1x\n",
         "quorin: demo.dmo:2: expected a whole number (the header's first number, a flag), "
         "found \"1x\"\n"},
        {"layer section, in the full load", "1\n0\n0\n\n\n\nplugins\\\n\nT\nlots\n",
         "quorin: demo.dmo:10: expected a whole number (the last layer index), found \"lots\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("demo.dmo", c.dmo);
        const ProcessResult result = Run();
        EXPECT_EQ(result.exitCode, 106) << result.err;
        const std::string said = c.place + "Error: I/O error 106\n";
        EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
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
    // A Create in a layer has no line of its own to name; the missing file is named.
    const std::string box = "quorin: the method list of plug-in 'plugins\\listless': cannot read "
                            "plugins/listless.inf: not found\n"
                            "Error: I/O error 2\n";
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

// A hostile demo folder: demo.dmo that is no regular file is refused before anything is read
// from it (a FIFO would block an open, /dev/zero never ends), with error 5 as a folder always
// had.
TEST_F(PlayerRunTest, ProjectFileThatIsNoFileEndsWithErrorFive) {
    struct Case {
        const char* kind;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", [this] { ASSERT_EQ(::mkfifo((dir_ / "demo.dmo").c_str(), 0600), 0); }},
        {"a device", [this] { fs::create_symlink("/dev/zero", dir_ / "demo.dmo"); }},
        {"a folder", [this] { fs::create_directory(dir_ / "demo.dmo"); }},
    };
    for (const Case& c : cases) {
        c.make();
        const ProcessResult result = Run();
        EXPECT_EQ(result.exitCode, 5) << c.kind;
        EXPECT_EQ(result.err, "quorin: cannot read demo.dmo: not a file (" + std::string(c.kind) +
                                  ")\nError: I/O error 5\n");
        fs::remove(dir_ / "demo.dmo");
    }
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

// --check reads the whole demo, starts its plug-ins in an offscreen context and runs the
// start-up commands, then each layer once at the start of its blocks (so that the plug-ins can
// tell their argument mistakes), looks at the soundtrack without decoding it, but plays no frame.
TEST_F(PlayerRunTest, CheckExitsZeroOneOrTheReadingErrorsCode) {
    struct Case {
        const char* what;
        std::string startUp;  // the start-up command
        std::string drawLine; // a content line of layer "draws"
        std::string music;    // in the soundtrack's place: "folder", "empty", else text
        int exitCode;
        std::string err;     // all that is said
        std::string summary; // on standard output
    };
    const Case cases[] = {
        {"a clean demo", "rec alpha 1", "rec draw x", "text", 0, "",
         "demo.dmo: 2 layers, 2 blocks, 1 instance, 0 models; the timeline runs to 625 s; it "
         "ends at 1 s (Exit in layer 'stop', line 23)\n"},
        {"a method the plug-in does not list", "rec alpha 1", "rec drw x", "text", 1,
         "quorin: demo.dmo:16: instance 'rec' (plug-in 'plugins\\recorder') has no method "
         "'drw'; did you mean 'draw'?\n",
         "demo.dmo: 2 layers, 2 blocks, 1 instance, 0 models; the timeline runs to 625 s; it "
         "ends at 1 s (Exit in layer 'stop', line 23)\n"},
        {"a folder named music.mp3", "rec alpha 1", "rec draw x", "folder", 1,
         "quorin: no music: 'music.mp3' is not a file (a folder); the demo plays silently\n",
         "demo.dmo: 2 layers, 2 blocks, 1 instance, 0 models; the timeline runs to 625 s; it "
         "ends at 1 s (Exit in layer 'stop', line 23)\n"},
        {"an empty music.mp3", "rec alpha 1", "rec draw x", "empty", 1,
         "quorin: cannot play music 'music.mp3': the file is empty; the demo plays silently\n",
         "demo.dmo: 2 layers, 2 blocks, 1 instance, 0 models; the timeline runs to 625 s; it "
         "ends at 1 s (Exit in layer 'stop', line 23)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        project.dataStack = {c.startUp};
        project.layers = {{"draws", {c.drawLine}, {{0, 100000}}, {}},
                          {"stop", {"Exit"}, {{160, 100000}}, {}}};
        WriteRecorderProject(project);
        if (IsSkipped()) {
            return;
        }
        if (c.music == "folder") {
            fs::create_directory(dir_ / "music.mp3");
        } else {
            dir_.Write("music.mp3", c.music == "empty" ? "" : "not decoded by the check");
        }
        const ProcessResult result = Check();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, c.summary);
        // Started and its start-up command run, in a context of its own; then the layer "draws"
        // at 250 ms, the first frame its block from 0 reaches, and "stop" at 1 s; no frame.
        const std::vector<std::string> log = Log();
        const std::string drawn = c.drawLine.substr(4, c.drawLine.find(' ', 4) - 4);
        std::vector<std::string> expected = {"ExecuteDLL(alpha)", "alpha(1)", "setTimeDLL(250)",
                                             "ExecuteDLL(" + drawn + ")"};
        if (drawn == "draw") {
            expected.push_back("draw(x)"); // a method it lacks is not called
        }
        expected.push_back("setTimeDLL(1000)");
        ASSERT_EQ(log.size(), expected.size() + 1) << testing::PrintToString(log);
        EXPECT_TRUE(StartsWith(log[0], "InitDLL(") && log[0] != "InitDLL(0)") << log[0];
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), expected);
        fs::remove_all(dir_ / "plugins");
        fs::remove_all(dir_ / "music.mp3");
        fs::remove(dir_ / "recorder.log");
    }

    dir_.Write("demo.dmo", "version2\n1\n0\nnone\n");
    const ProcessResult malformed = Check();
    EXPECT_EQ(malformed.exitCode, 106);
    EXPECT_EQ(malformed.err, "quorin: demo.dmo:4: expected a whole number (the header's third "
                             "number, which is ignored), found \"none\"\nError: I/O error 106\n");
    EXPECT_EQ(malformed.out, "");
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

} // namespace

// --check reads the soundtrack's first bytes. The output reads a file as its name says, so one
// holding another format cannot be played: a mistake. A module plays by its bytes under any
// name but music.mp3: a note, as a name that fits is.
TEST_F(PlayerRunTest, CheckTellsMusicWhoseBytesAreNotWhatItsNameSays) {
    const std::string mp3 = std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(64, '\0');
    const std::string it = "IMPM" + std::string(64, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        int exitCode;
        std::string err; // all that is said
    };
    const Case cases[] = {
        {"music.ogg", mp3, 1,
         "quorin: the music is music.ogg, which holds MP3, not what its name says; the player's "
         "output reads it as Ogg Vorbis and cannot play it: the demo would play silently\n"},
        {"music.ogg", it, 0,
         "quorin: the music is music.ogg, which holds an IT module, not what its name says; it "
         "plays as an IT module\n"},
        {"music.it", it, 0, "quorin: the music is music.it (an IT module)\n"},
        {"music.ogg", "", 1,
         "quorin: cannot play music 'music.ogg': the file is empty; the demo plays silently\n"},
    };
    Project project;
    project.layers = {{"draws", {"rec draw x"}, {{0, 100000}}, {}},
                      {"stop", {"Exit"}, {{160, 100000}}, {}}};
    WriteRecorderProject(project);
    if (IsSkipped()) {
        return;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " holding " + std::to_string(c.bytes.size()) + " bytes");
        dir_.Write(c.name, c.bytes);
        const ProcessResult result = Check();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err, c.err);
        fs::remove(dir_ / c.name);
        fs::remove(dir_ / "recorder.log");
    }
}

namespace {

// --check tells notes (where a plug-in came from) and warnings (mistakes) alike, but only a
// warning makes it fail: a demo played with plug-ins from elsewhere is no mistake.
TEST_F(PlayerRunTest, CheckFailsOnWarningsAndNotOnNotes) {
    if (!fs::exists(RecorderLibrary())) {
        GTEST_SKIP() << "the recording plug-in is not built";
    }
    const std::string note = "quorin: plug-in 'plugins\\recorder' is not in the demo's folder; "
                             "using " +
                             RecorderLibrary().string() + " from QUORIN_PLUGIN_PATH\n";
    const std::string warning = "quorin: demo.dmo:16: instance 'rec' (plug-in "
                                "'plugins\\recorder') has no method 'drw'; did you mean 'draw'?\n";
    struct Case {
        const char* what;
        bool pluginInTheDemo; // else only in QUORIN_PLUGIN_PATH
        std::string drawLine;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {"notes only", false, "rec draw x", 0, note},
        {"warnings only", true, "rec drw x", 1, warning},
        {"notes and warnings", false, "rec drw x", 1, note + warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        project.layers = {{"draws", {c.drawLine}, {{0, 100000}}, {}},
                          {"stop", {"Exit"}, {{160, 100000}}, {}}};
        WriteRecorderProject(project);
        if (!c.pluginInTheDemo) {
            fs::remove_all(dir_ / "plugins");
        }
        dir_.Write("music.mp3", "not decoded by the check");
        const ProcessResult result = testing_support::RunProcess(
            {QUORIN_PLAYER_PATH, "--check"}, dir_.Path(),
            {"SDL_VIDEODRIVER=x11", "DISPLAY=", RecorderLogSetting(),
             "QUORIN_PLUGIN_PATH=" + RecorderLibrary().parent_path().string()},
            60);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err, c.err);
        fs::remove_all(dir_ / "plugins");
        fs::remove(dir_ / "recorder.log");
    }
}

// A capture of a demo none of whose plug-ins loads would be the clear colour in every frame: it
// ends at once with one line saying so, and writes no frame.
TEST_F(PlayerRunTest, ACaptureWhosePluginsAllFailedEndsNonZeroAndWritesNothing) {
    Project project;
    project.layers = {{"draws", {"gone draw x"}, {{0, 100000}}, {}},
                      {"stop", {"Exit"}, {{800, 100000}}, {}}};
    project.instances = {{"gone", "nosuch"}, {"lost", "missing"}};
    dir_.Write("demo.dmo", project.Text());
    const ProcessResult result = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--capture", (dir_ / "out").string(), "--fps", "10", "--jobs", "1"},
        dir_.Path(), {"SDL_VIDEODRIVER=offscreen", "QUORIN_MESSAGES=stderr"}, 60);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("none of the demo's plug-ins could be loaded (see above), so every "
                              "frame would be empty: nothing was captured\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "frame_000000.png"));
}

} // namespace

namespace {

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
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = result.err.find(text); at != std::string::npos;
             at = result.err.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("quorin: demo.dmo:16: stagehand: color \"1,x,0\""), 1u) << result.err;
    EXPECT_EQ(count("quorin: demo.dmo:17: stagehand: "), 1u) << result.err;
}

} // namespace
