// Whole runs of QuorinPlayerSmall that end with an error code (a missing, malformed or hostile
// demo.dmo, a plug-in without its method list, a capture with no plug-in), and --check: what it
// runs and tells, and when it fails.
#include "tests/platform/player_run_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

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

// A WAV file of `frames` silent 16-bit mono samples at 44100 Hz.
std::string SilentWav(uint32_t frames) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    bytes += "RIFF";
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(44100, 4);
    put(44100 * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    return bytes + std::string(frames * 2, '\0');
}

// --check holds the timeline against the music it would play: a block past its end is a
// mistake, one within it none.
TEST_F(PlayerRunTest, CheckTellsABlockPastTheEndOfTheMusic) {
    struct Case {
        std::pair<int, int> block; // ticks
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {{0, 320}, 0, "quorin: the music is music.wav (WAV)\n"},
        {{400, 480},
         1,
         "quorin: the music is music.wav (WAV)\n"
         "quorin: demo.dmo:17: block 0 of layer 'draws' (400 to 480 ticks: 2.5 s to 3 s) starts "
         "after the end of the music (music.wav, 2 s): it never shows, as the demo ends at "
         "1.875 s first (Exit in layer 'stop', line 23)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.first);
        Project project;
        project.layers = {{"draws", {"rec draw x"}, {c.block}, {}},
                          {"stop", {"Exit"}, {{300, 320}}, {}}};
        WriteRecorderProject(project);
        if (IsSkipped()) {
            return;
        }
        dir_.Write("music.wav", SilentWav(2 * 44100));
        const ProcessResult result = Check();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err, c.err);
        fs::remove_all(dir_ / "plugins");
        fs::remove(dir_ / "recorder.log");
    }
}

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
