// The soundtrack's analysis as plug-ins see it in whole captures by QuorinPlayerSmall: one
// process, four processes, a range of frames and a later start give the very same values, to the
// bit, at the same demo time. The probe plug-in asks for every service at each frame and writes
// one line per frame (its time, the counts, the level and onset as exact floats, hashes of the
// spectra and the waveform); the lines of equal times are compared whole.
#include "tests/core/audio_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::TempDir;

constexpr int kFps = 12;
constexpr double kMusicSeconds = 3.0;

// Music whose analysis changes all the time: a chord whose root steps up every 0.6 s, and a
// click on every beat at 120 beats a minute from 0.25 s on.
float Music(double t) {
    const double root = 220.0 * std::pow(2.0, static_cast<int>(t / 0.6) / 12.0);
    const double chord = 0.25 * std::sin(2 * M_PI * root * t) +
                         0.12 * std::sin(2 * M_PI * root * 1.5 * t) +
                         0.06 * std::sin(2 * M_PI * root * 4 * t);
    return static_cast<float>(chord) + audio_fixture::Clicks(0.25, 0.5)(t);
}

// The text after "NAME=" in a probe line, up to the next space.
std::string Field(const std::string& line, const std::string& name) {
    const size_t at = line.find(name + "=");
    if (at == std::string::npos) {
        return {};
    }
    const size_t from = at + name.size() + 1;
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

class CaptureAnalysisTest : public ::testing::Test {
protected:
    // The demo "demo": the probe plug-in called by one layer over the whole timeline, and the
    // music as MP3. False (the test skipped) when the probe is not built.
    bool MakeDemo() {
        const fs::path probe = testing_support::BuildDir() / "tests" / "plugins" / "audio_probe.so";
        if (!fs::exists(probe)) {
            return false;
        }
        const fs::path demo = dir_ / "demo";
        fs::create_directories(demo / "plugins");
        fs::copy_file(probe, demo / "plugins" / "audio_probe.so");
        fs::copy_file(fs::path(probe).replace_extension(".inf"),
                      demo / "plugins" / "audio_probe.inf");
        // As WAV where this libsndfile writes no MP3.
        if (!audio_fixture::WriteSound(demo / "music.mp3",
                                       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100,
                                       kMusicSeconds, Music)) {
            fs::remove(demo / "music.mp3");
            EXPECT_TRUE(audio_fixture::WriteSound(
                demo / "music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kMusicSeconds, Music));
        }
        testing_support::WriteFile(demo / "demo.dmo",
                                   "version2\n1\n-1\n0\n\n\nplugins\\\n\nAnalysis Test\n0\n"
                                   "probe\n0\n0\n-1\nprobe probe\n0\n100000\n"
                                   "0\nprobe\naudio_probe\n");
        return true;
    }

    // The probe's lines of a capture with `more` options, by their time.
    std::map<std::string, std::string> Capture(const std::string& name,
                                               const std::vector<std::string>& more) {
        const fs::path log = dir_ / (name + ".log");
        std::vector<std::string> argv = {QUORIN_PLAYER_PATH,   "--capture", name,    "--fps",
                                         std::to_string(kFps), "--size",    "64x48", "--no-video"};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.push_back("demo");
        const ProcessResult result = testing_support::RunProcess(
            argv, dir_.Path(),
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr",
             "QUORIN_PROBE_LOG=" + log.string()},
            300);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::map<std::string, std::string> lines;
        std::istringstream in(fs::exists(log) ? ReadFile(log) : std::string());
        // A process of a range draws the frame before it too, unwritten: the same time twice.
        for (std::string line; std::getline(in, line);) {
            const std::string t = Field(line, "t");
            const auto [at, added] = lines.emplace(t, line);
            EXPECT_EQ(at->second, line) << name << ": two frames at " << t << " differ";
        }
        return lines;
    }

    TempDir dir_;
};

TEST_F(CaptureAnalysisTest, JobsRangesAndALaterStartSeeTheSameAnalysis) {
    if (!MakeDemo()) {
        GTEST_SKIP() << "the probe plug-in is not built";
    }
    const std::map<std::string, std::string> whole = Capture("whole", {"--jobs", "1"});
    // The music gives the length: 36 frames; the layers run from the fourth frame on.
    ASSERT_GE(whole.size(), 30u);
    ASSERT_LE(whole.size(), 36u);
    std::set<std::string> analyserHashes;
    std::set<std::string> onsets;
    for (const auto& [t, line] : whole) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Field(line, "spectrum"), "512,1024,1024,1024");
        EXPECT_EQ(Field(line, "wave"), "512");
        EXPECT_EQ(Field(line, "level"), "1");
        EXPECT_EQ(Field(line, "onset"), "1");
        EXPECT_EQ(Field(line, "rate"), "44100");
        EXPECT_NE(Field(line, "top"), "0x0p+0");
        analyserHashes.insert(Field(line, "hashes").substr(0, 16));
        onsets.insert(Field(line, "last"));
    }
    // The values move: a comparison of one repeated picture would prove nothing.
    EXPECT_GT(analyserHashes.size(), whole.size() / 2);
    EXPECT_GE(onsets.size(), 4u) << "the clicks are found as onsets";

    struct Case {
        const char* what;
        std::vector<std::string> options;
        int firstFrame; // the frames the capture must have drawn: these to the end
        int lastFrame;  // -1: the last
    };
    const Case cases[] = {
        {"four processes", {"--jobs", "4"}, 0, -1},
        {"a range of frames", {"--frames", "14:27", "--jobs", "1"}, 14, 27},
        {"a later start", {"--start", "1.75", "--jobs", "1"}, 21, -1},
        {"a later start in two processes", {"--start", "1", "--jobs", "2"}, 12, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(&c - cases);
        const std::map<std::string, std::string> other = Capture(name, c.options);
        // Every frame of this capture is the whole capture's frame at that time.
        for (const auto& [t, line] : other) {
            const auto found = whole.find(t);
            if (found == whole.end()) {
                ADD_FAILURE() << "a frame at " << t << " ms, which the whole capture lacks";
            } else {
                EXPECT_EQ(line, found->second);
            }
        }
        // And this capture has all of its frames.
        size_t expected = 0;
        for (const auto& [t, line] : whole) {
            const double ms = std::stod(t);
            if (ms >= c.firstFrame * 1000.0 / kFps - 1 &&
                (c.lastFrame < 0 || ms <= c.lastFrame * 1000.0 / kFps + 1)) {
                ++expected;
                EXPECT_EQ(other.count(t), 1u) << "no frame at " << t << " ms";
            }
        }
        EXPECT_GT(expected, 5u);
    }
}

} // namespace
