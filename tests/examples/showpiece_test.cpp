// The showpiece as a viewer gets it, captured by the real player at ten frames a second: every
// frame from 1 s to the end is rich (thousands of colours, no colour over a third of it), the
// picture always moves, and its brightness follows the soundtrack's beats; the check has nothing
// to say; and four capture processes give the frames one does.
#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::Picture;
using testing_support::ReadPng;

constexpr int kFps = 10;
constexpr double kBeatSeconds = 0.5; // 120 beats a minute
constexpr double kEndSeconds = 80;   // its Exit

fs::path Showpiece() {
    return testing_support::BuildDir() / "examples" / "showpiece";
}

std::vector<std::string> Environment() {
    return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"};
}

fs::path FrameFile(const fs::path& folder, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return folder / name;
}

// The share of the picture that its most common colour covers.
double LargestColourShare(const Picture& picture) {
    std::unordered_map<uint32_t, size_t> counts;
    size_t largest = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        const uint32_t colour = picture.rgb[i] << 16 | picture.rgb[i + 1] << 8 | picture.rgb[i + 2];
        largest = std::max(largest, ++counts[colour]);
    }
    return static_cast<double>(largest) / static_cast<double>(picture.rgb.size() / 3);
}

double MeanBrightness(const Picture& picture) {
    double sum = 0;
    for (unsigned char byte : picture.rgb) {
        sum += byte;
    }
    return sum / static_cast<double>(picture.rgb.size());
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const auto n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double cov = 0, va = 0, vb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        cov += (a[i] - ma) * (b[i] - mb);
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[i] - mb) * (b[i] - mb);
    }
    return cov / std::sqrt(va * vb);
}

// How near frame time `t` is after a beat of the soundtrack: 1 on the beat, falling to 0 over
// the 0.2 s after it, as the flashes do.
double BeatPulse(double t) {
    const double since = std::fmod(t, kBeatSeconds);
    return std::max(0.0, 1.0 - since / 0.2);
}

// The whole demo at ten frames a second: about four minutes of one processor on llvmpipe. The
// sanitizer build leaves it out: it tests what the demo looks like, which no sanitizer changes,
// and the player's code runs under the sanitizers in the other capture tests.
TEST(Showpiece, CapturedAtTenFramesASecondItLooksLikeADemoAndFollowsTheBeat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the full-length capture is left to the plain build";
#endif
    testing_support::TempDir dir;
    const testing_support::ProcessResult run = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--capture", (dir / "frames").string(), "--fps",
         std::to_string(kFps), "--jobs", "1", "--no-video", Showpiece().string()},
        dir.Path(), Environment(), 1800);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const int last = static_cast<int>(kEndSeconds * kFps);
    ASSERT_TRUE(fs::exists(FrameFile(dir / "frames", last))) << "the demo ended early";
    std::vector<double> brightness;
    std::vector<double> pulse;
    Picture previous;
    int rich = 0;
    for (int i = kFps; i <= last; ++i) {
        const Picture frame = ReadPng(FrameFile(dir / "frames", i));
        ASSERT_EQ(frame.width, 800) << i;
        const double seconds = static_cast<double>(i) / kFps;
        const size_t colours = testing_support::DistinctColours(frame);
        const double largest = LargestColourShare(frame);
        EXPECT_GE(colours, 2000u) << "frame at " << seconds << " s";
        EXPECT_LE(largest, 1.0 / 3) << "frame at " << seconds << " s";
        rich += colours >= 2000 && largest <= 1.0 / 3 ? 1 : 0;
        if (!previous.rgb.empty()) {
            EXPECT_NE(frame.rgb, previous.rgb) << "frame at " << seconds << " s repeats the one before";
        }
        brightness.push_back(MeanBrightness(frame));
        pulse.push_back(BeatPulse(seconds));
        previous = frame;
    }
    const double correlation = Correlation(brightness, pulse);
    RecordProperty("rich_frames", rich);
    RecordProperty("brightness_beat_correlation_x1000", static_cast<int>(correlation * 1000));
    std::printf("brightness against the beat: correlation %.3f over %zu frames\n", correlation,
                brightness.size());
    EXPECT_GE(correlation, 0.3);
}

TEST(Showpiece, TheCheckHasNothingToSay) {
    testing_support::TempDir dir;
    const testing_support::ProcessResult run = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--check", Showpiece().string()}, dir.Path(), {}, 300);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("it ends at 80 s"), std::string::npos) << run.out;
}

// The demo reads the frame before (its feedback), so every process of a shared capture renders
// the frames before its range unwritten: the frames are the same however the work was shared.
TEST(Showpiece, FourProcessesCaptureTheFramesOneDoes) {
    testing_support::TempDir dir;
    for (const char* jobs : {"1", "4"}) {
        const testing_support::ProcessResult run = testing_support::RunProcess(
            {QUORIN_PLAYER_PATH, "--capture", (dir / jobs).string(), "--fps", "5", "--duration",
             "10", "--jobs", jobs, "--no-video", Showpiece().string()},
            dir.Path(), Environment(), 900);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(fs::exists(FrameFile(dir / "4", i))) << i;
        EXPECT_EQ(ReadPng(FrameFile(dir / "1", i)).rgb, ReadPng(FrameFile(dir / "4", i)).rgb)
            << "frame " << i;
    }
}

} // namespace
