// Whole runs of QuorinPlayerSmall with its options, on demo folders made here (the recording
// plug-in, whose log shows the times the plug-ins were told) and on the cube field example
// (whose picture depends only on the time). No display: SDL's offscreen driver.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::OnPath;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::TempDir;

constexpr int kUsage = 64;

struct Layer {
    std::string name;
    std::vector<std::string> content;
    std::pair<int, int> block; // ticks of 6.25 ms
};

// A demo.dmo with an instance "rec" of the recording plug-in and one block per layer.
std::string ProjectText(const std::vector<Layer>& layers) {
    std::ostringstream out;
    out << "version2\n1\n0\n0\n\n\n\nplugins\\\n\nOptions Test\n" << layers.size() - 1 << "\n";
    for (const Layer& layer : layers) {
        out << layer.name << "\n" << layer.content.size() - 1 << "\n0\n-1\n";
        for (const std::string& line : layer.content) {
            out << line << "\n";
        }
        out << layer.block.first << "\n" << layer.block.second << "\n";
    }
    out << "0\nrec\nrecorder\n";
    return out.str();
}

int Ticks(int ms) {
    return ms * 160 / 1000;
}

class OptionsRunTest : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv = {QUORIN_PLAYER_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "QUORIN_MESSAGES=stderr",
                                        "QUORIN_RECORDER_LOG=" + (dir_ / "recorder.log").string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return testing_support::RunProcess(argv, dir_.Path(), env, 300);
    }

    // A demo folder "demo" with the recording plug-in, `layers` and optionally a music file.
    void MakeRecorderDemo(const std::vector<Layer>& layers, bool music) {
        const fs::path recorder = testing_support::BuildDir() / "tests" / "plugins" / "recorder.so";
        if (!fs::exists(recorder)) {
            GTEST_SKIP() << "the recording plug-in is not built";
        }
        const fs::path demo = dir_ / "demo";
        fs::create_directories(demo / "plugins");
        fs::copy_file(recorder, demo / "plugins" / "recorder.so");
        fs::copy_file(fs::path(recorder).replace_extension(".inf"),
                      demo / "plugins" / "recorder.inf");
        testing_support::WriteFile(demo / "demo.dmo", ProjectText(layers));
        if (music) {
            fs::copy_file(fs::path(QUORIN_OPTIONS_FIXTURES) / "quiet_then_loud.mp3",
                          demo / "music.mp3");
        }
    }

    static fs::path CubeField() {
        const fs::path demo = testing_support::BuildDir() / "examples" / "cubefield";
        return demo;
    }

    std::vector<int> SetTimes() const {
        std::vector<int> times;
        std::istringstream in(ReadFile(dir_ / "recorder.log"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("setTimeDLL(", 0) == 0) {
                times.push_back(std::stoi(line.substr(11)));
            }
        }
        return times;
    }

    static std::vector<std::string> Frames(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("frame_", 0) == 0) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Frame(const fs::path& folder, int index) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", index);
        return ReadFile(folder / name);
    }

    TempDir dir_;
};

TEST_F(OptionsRunTest, BadCommandLinesExit64WithAMessageAndUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--start"},
        {"--start", "two"},
        {"--capture", "out"},
        {"--capture", "out", "--fps", "0"},
        {"--fps", "30"},
        {"--capture", "out", "--fps", "30", "--duration", "-1"},
        {"a", "b"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const ProcessResult result = Run(args);
        EXPECT_EQ(result.exitCode, kUsage) << result.err;
        EXPECT_EQ(result.err.rfind("QuorinPlayerSmall: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("Usage: QuorinPlayerSmall"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(fs::exists(dir_ / "out")); // refused before anything is made
}

TEST_F(OptionsRunTest, HelpAndVersionGoToStandardOutput) {
    const ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--capture OUT"), std::string::npos) << help.out;
    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("1.0"), std::string::npos) << version.out;
}

TEST_F(OptionsRunTest, MissingDemoFolderIsReported) {
    const ProcessResult result = Run({"no-such-folder"});
    EXPECT_EQ(result.exitCode, 66) << result.err;
    EXPECT_NE(result.err.find("no-such-folder"), std::string::npos) << result.err;
}

TEST_F(OptionsRunTest, CaptureClockStepsByExactlyOneFrame) {
    // No music: the run ends at the duration.
    MakeRecorderDemo({{"draws", {"rec draw x"}, {0, 100000}}}, false);
    if (IsSkipped()) {
        return;
    }
    struct Case {
        std::vector<std::string> args;
        int firstMs;
        int stepMs;
        size_t frames;
    };
    const Case cases[] = {
        {{"--fps", "25", "--duration", "1"}, 0, 40, 25},
        {{"--fps", "50", "--duration", "0.5", "--start", "1.5"}, 1500, 20, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // One process: the log holds one clock (several share a capture: capture_run_test).
        std::vector<std::string> args = {"--capture", "out", "--jobs", "1", "demo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        fs::remove(dir_ / "recorder.log");
        const ProcessResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<int> times = SetTimes();
        ASSERT_EQ(times.size(), c.frames);
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(times[i], c.firstMs + static_cast<int>(i) * c.stepMs) << "frame " << i;
        }
        EXPECT_EQ(Frames(dir_ / "out").size(), c.frames);
        EXPECT_NE(result.err.find("captured"), std::string::npos) << result.err;
        fs::remove_all(dir_ / "out");
    }
}

TEST_F(OptionsRunTest, CaptureEndsAtExitAndAtTheEndOfTheMusic) {
    // Exit from 1 s on: the frame that runs it and one more.
    MakeRecorderDemo({{"stop", {"Exit"}, {Ticks(1000), 100000}}}, true);
    if (IsSkipped()) {
        return;
    }
    ProcessResult result = Run({"--capture", "out", "--fps", "10", "--jobs", "1", "demo"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(SetTimes().back(), 1100);
    EXPECT_EQ(Frames(dir_ / "out").size(), 12u);

    // Without the Exit the music (3.1 s) ends it: from 2.5 s that is 6 or 7 frames at 10 fps,
    // whatever the decoder reckons the last partial frame to be.
    fs::remove_all(dir_ / "out");
    fs::remove(dir_ / "recorder.log");
    testing_support::WriteFile(dir_ / "demo" / "demo.dmo",
                               ProjectText({{"draws", {"rec draw x"}, {0, 100000}}}));
    result = Run({"--capture", "out", "--fps", "10", "--start", "2.5", "--jobs", "1", "demo"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const size_t frames = Frames(dir_ / "out").size();
    EXPECT_GE(frames, 6u);
    EXPECT_LE(frames, 7u);
    EXPECT_EQ(SetTimes().front(), 2500);
}

TEST_F(OptionsRunTest, CaptureWorksWithNoDisplayAtAll) {
    MakeRecorderDemo({{"draws", {"rec draw x"}, {0, 100000}}}, false);
    if (IsSkipped()) {
        return;
    }
    // The X11 driver with no display to talk to cannot start.
    const std::vector<std::string> noDisplay = {"SDL_VIDEODRIVER=x11",
                                                "DISPLAY=", "WAYLAND_DISPLAY="};
    ProcessResult result =
        Run({"--capture", "out", "--fps", "10", "--duration", "0.3", "demo"}, noDisplay);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Frames(dir_ / "out").size(), 3u);
    // Playing (not capturing) still needs the display and says so.
    result = Run({"demo"}, noDisplay);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("Error: Failed to register the window class!"), std::string::npos)
        << result.err;
}

TEST_F(OptionsRunTest, CapturesAreRepeatableAndStartIsAShiftOfTheTimeline) {
    if (!fs::exists(CubeField() / "demo.dmo")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    const std::string demo = CubeField().string();
    // 4 fps keeps the lattice cheap to draw: 12 frames from 0 to 3 s, 4 from 2 s.
    const ProcessResult first = Run({"--capture", "a", "--fps", "4", "--duration", "3", demo});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const ProcessResult again = Run({"--capture", "b", "--fps", "4", "--duration", "1", demo});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const ProcessResult later =
        Run({"--capture", "c", "--fps", "4", "--duration", "1", "--start", "2", demo});
    ASSERT_EQ(later.exitCode, 0) << later.err;

    ASSERT_EQ(Frames(dir_ / "a").size(), 12u);
    ASSERT_EQ(Frames(dir_ / "b").size(), 4u);
    ASSERT_EQ(Frames(dir_ / "c").size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(Frame(dir_ / "a", k) == Frame(dir_ / "b", k));
        // The lattice's turn takes the divisor that the previous frame's draw call set, so the
        // first frame of any run is drawn unturned; from the second frame on the picture is a
        // function of the time alone.
        if (k > 0) {
            EXPECT_TRUE(Frame(dir_ / "a", k + 8) == Frame(dir_ / "c", k));
        }
    }
    // The lattice moves: the shift would prove nothing on a still picture.
    EXPECT_FALSE(Frame(dir_ / "a", 8) == Frame(dir_ / "a", 9));
    EXPECT_FALSE(Frame(dir_ / "a", 0) == Frame(dir_ / "a", 8));
}

// RMS of the first `seconds` of 16-bit stereo audio after the leading silence the output
// plays before the music starts; -1 when there is not that much.
double LoudnessAfterSilence(const std::string& raw, double seconds) {
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0) {
        ++first;
    }
    const size_t count = static_cast<size_t>(seconds * 44100) * 2;
    if (samples.size() - first < count) {
        return -1.0;
    }
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(count));
}

TEST_F(OptionsRunTest, StartPlaysTheMusicFromThatPoint) {
    // The fixture is quiet for 2 s, then loud. The run ends 0.6 s into the timeline.
    struct Case {
        const char* start;
        int startMs;
        bool loud;
    };
    const Case cases[] = {{"0", 0, false}, {"2", 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        fs::remove_all(dir_ / "demo");
        fs::remove(dir_ / "recorder.log");
        MakeRecorderDemo({{"stop", {"Exit"}, {Ticks(c.startMs + 600), 100000}}}, true);
        if (IsSkipped()) {
            return;
        }
        const fs::path audio = dir_ / "audio.raw";
        const ProcessResult result =
            Run({"--windowed", "--start", c.start, "demo"},
                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const double loudness = LoudnessAfterSilence(ReadFile(audio), 0.2);
        ASSERT_GE(loudness, 0.0) << "too little audio written";
        if (c.loud) {
            EXPECT_GT(loudness, 10000.0);
        } else {
            EXPECT_LT(loudness, 3000.0);
        }
        // The timeline starts there too.
        const std::vector<int> times = SetTimes();
        ASSERT_FALSE(times.empty());
        EXPECT_GE(times.front(), c.startMs);
        EXPECT_LT(times.front(), c.startMs + 500);
    }
}

TEST_F(OptionsRunTest, ALoopGoesBackToItsStartWithWhatTheFrameRanOver) {
    // From 1.2 s in a loop of 0.3 s to 1.3 s; Exit is reached only after going round, at 0.3 s.
    MakeRecorderDemo(
        {{"draws", {"rec draw x"}, {0, 100000}}, {"stop", {"Exit"}, {Ticks(250), Ticks(500)}}},
        true);
    if (IsSkipped()) {
        return;
    }
    const ProcessResult result = Run({"--windowed", "--loop", "0.3:1.3", "--start", "1.2", "demo"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<int> times = SetTimes();
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times.front(), 1200);
    const auto wrap = std::adjacent_find(times.begin(), times.end(), std::greater<>());
    ASSERT_NE(wrap, times.end()) << "never went round";
    EXPECT_LT(*wrap, 1300);
    // Once round, the time stays in the loop (a slow machine may go round more than once
    // before a frame lands on the Exit).
    for (auto time = wrap + 1; time != times.end(); ++time) {
        EXPECT_GE(*time, 300);
        EXPECT_LT(*time, 1300);
    }
}

TEST_F(OptionsRunTest, TheMusicClockRunsTheTimelineWithAndWithoutMusic) {
    for (const bool music : {true, false}) {
        SCOPED_TRACE(music ? "with music" : "without music");
        fs::remove_all(dir_ / "demo");
        fs::remove(dir_ / "recorder.log");
        MakeRecorderDemo(
            {{"draws", {"rec draw x"}, {0, 100000}}, {"stop", {"Exit"}, {Ticks(1000), 100000}}},
            music);
        if (IsSkipped()) {
            return;
        }
        const ProcessResult result = Run({"--windowed", "--clock", "music", "demo"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<int> times = SetTimes();
        ASSERT_FALSE(times.empty());
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_GE(times.back(), 1000);
    }
}

TEST_F(OptionsRunTest, CaptureMakesAVideoWithTheSoundtrack) {
    if (!OnPath("ffmpeg") || !OnPath("ffprobe")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    MakeRecorderDemo({{"draws", {"rec draw x"}, {0, 100000}}}, true);
    if (IsSkipped()) {
        return;
    }
    const ProcessResult result =
        Run({"--capture", "out", "--fps", "10", "--duration", "1.5", "--start", "1", "demo"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path video = dir_ / "out" / "demo.mp4";
    ASSERT_TRUE(fs::exists(video)) << result.err;
    const ProcessResult probe = testing_support::RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,nb_read_frames", "-of", "csv=p=0", video.string()},
        dir_.Path());
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("video,15"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
}

// The loudest moment of a video's sound in dB (0 is full scale), or -1000 without sound.
double LoudestDb(const fs::path& video, const fs::path& workDir) {
    const ProcessResult run = testing_support::RunProcess(
        {"ffmpeg", "-v", "info", "-nostdin", "-i", video.string(), "-map", "0:a", "-af",
         "volumedetect", "-f", "null", "-"},
        workDir);
    const size_t at = run.err.find("max_volume: ");
    return at == std::string::npos ? -1000 : std::atof(run.err.c_str() + at + 12);
}

// The video gets the soundtrack whatever its format: Ogg Vorbis and tracker modules too.
TEST_F(OptionsRunTest, CaptureVideoCarriesTheSoundtrackOfEveryFormat) {
    if (!OnPath("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    QUORIN_REQUIRE_CORPUS();
    MakeRecorderDemo({{"draws", {"rec draw x"}, {0, 100000}}}, false);
    if (IsSkipped()) {
        return;
    }
    const fs::path corpus = testing_support::CorpusDir();
    const struct {
        const char* name;
        fs::path file;
    } soundtracks[] = {
        {"music.ogg", corpus / "rocket" / "rocket-rocket" / "tune.ogg"},
        {"music.mod", corpus / "music" / "area1-game.mod"},
        {"music.s3m", corpus / "music" / "autonom.s3m"},
    };
    for (const auto& soundtrack : soundtracks) {
        SCOPED_TRACE(soundtrack.name);
        fs::copy_file(soundtrack.file, dir_ / "demo" / soundtrack.name);
        fs::remove_all(dir_ / "out");
        const ProcessResult result =
            Run({"--capture", "out", "--fps", "5", "--duration", "2", "demo"});
        fs::remove(dir_ / "demo" / soundtrack.name);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Not silence: the quietest of these (the tune's opening) peaks near -35 dB.
        EXPECT_GT(LoudestDb(dir_ / "out" / "demo.mp4", dir_.Path()), -60.0) << result.err;
    }
}

} // namespace
