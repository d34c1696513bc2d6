// The showpiece as a viewer gets it, captured by the real player at ten frames a second: every
// frame from 1 s to the end is rich (thousands of colours, no colour over a third of it), the
// picture always moves, and its brightness follows the soundtrack's beats; the check has nothing
// to say; and four capture processes give the frames one does.
#include "player/core/audio_analysis.h"
#include "player/core/audio_decode.h"
#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::Picture;
using testing_support::ReadPng;

constexpr int kFps = 10;
constexpr double kEndSeconds = 80; // its Exit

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

// The soundtrack as the player analyses it: the onsets it tells the plug-ins.
std::unique_ptr<TAudioAnalysis> AnalyseTheSoundtrack() {
    TDecodedSoundtrack soundtrack;
    std::string error;
    if (!DecodeSoundtrack((Showpiece() / "music.mp3").string(), soundtrack, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return std::make_unique<TAudioAnalysis>(std::move(soundtrack.mono));
}

// A frame counts as on a beat or an onset from this long before it: the tolerance beat trackers
// are scored with. Frames fall on whole tenths of a second; the beats the analysis finds fall a
// few milliseconds to either side of them, and it hears an onset up to two steps (46 ms) after
// the sound began.
constexpr double kToleranceSeconds = 0.07;

// How near frame time `t` is after a beat of the tempo the analysis finds in its onsets (its
// beats a minute and phase): 1 on the beat, falling to 0 over the 0.2 s after it, as the flashes
// do.
double BeatPulse(const TAudioAnalysis& analysis, double t) {
    double lastOnsetMs = -1;
    float strength = 0;
    float phase = 0;
    analysis.Onset(t * 1000, lastOnsetMs, strength, phase);
    if (!(analysis.BeatsPerMinute() > 0)) {
        return 0; // no tempo found
    }
    const double beatSeconds = 60 / analysis.BeatsPerMinute();
    if ((1 - phase) * beatSeconds <= kToleranceSeconds) {
        return 1;
    }
    return std::max(0.0, 1.0 - phase * beatSeconds / 0.2);
}

// The same after the onsets themselves, each by its strength (hats and arpeggio notes between
// the beats are onsets too, and weaker).
double OnsetPulse(const TAudioAnalysis& analysis, double t) {
    double pulse = 0;
    for (const TOnset& onset : analysis.Onsets()) {
        const double since = t - analysis.StepStartMs(onset.step) / 1000;
        if (since >= -kToleranceSeconds && since <= 0.2) {
            pulse = std::max(pulse, onset.strength * (1.0 - std::max(0.0, since) / 0.2));
        }
    }
    return pulse;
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
    const std::unique_ptr<TAudioAnalysis> analysis = AnalyseTheSoundtrack();
    ASSERT_NE(analysis, nullptr);

    const int last = static_cast<int>(kEndSeconds * kFps);
    ASSERT_TRUE(fs::exists(FrameFile(dir / "frames", last))) << "the demo ended early";
    std::vector<double> brightness;
    std::vector<double> beats;
    std::vector<double> onsets;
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
        beats.push_back(BeatPulse(*analysis, seconds));
        onsets.push_back(OnsetPulse(*analysis, seconds));
        previous = frame;
    }
    // The soundtrack is made at 120 beats a minute; the analysis must find that tempo.
    EXPECT_NEAR(analysis->BeatsPerMinute(), 120, 1);
    const double withBeats = Correlation(brightness, beats);
    const double withOnsets = Correlation(brightness, onsets);
    RecordProperty("rich_frames", rich);
    RecordProperty("brightness_beat_correlation_x1000", static_cast<int>(withBeats * 1000));
    RecordProperty("brightness_onset_correlation_x1000", static_cast<int>(withOnsets * 1000));
    std::printf("brightness against the beats the analysis finds (%.2f a minute): correlation "
                "%.3f; against its %zu onsets by strength: %.3f; over %zu frames\n",
                analysis->BeatsPerMinute(), withBeats, analysis->Onsets().size(), withOnsets,
                brightness.size());
    EXPECT_GE(withBeats, 0.3);
    EXPECT_GE(withOnsets, 0.15);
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
    // Its first ten seconds at full size, and the whole demo small: every scene, the feedback
    // and the models, each process rendering the frames before its range unwritten.
    struct Case {
        std::vector<std::string> options;
        int frames;
    };
    const Case cases[] = {
        {{"--fps", "5", "--duration", "10"}, 50},
        {{"--fps", "2", "--size", "320x180"}, static_cast<int>(kEndSeconds * 2) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front() + " " + c.options[1]);
        testing_support::TempDir dir;
        for (const char* jobs : {"1", "4"}) {
            std::vector<std::string> command = {QUORIN_PLAYER_PATH, "--capture",
                                                (dir / jobs).string(), "--jobs", jobs,
                                                "--no-video"};
            command.insert(command.end(), c.options.begin(), c.options.end());
            command.push_back(Showpiece().string());
            const testing_support::ProcessResult run =
                testing_support::RunProcess(command, dir.Path(), Environment(), 1800);
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }
        for (int i = 0; i < c.frames; ++i) {
            ASSERT_TRUE(fs::exists(FrameFile(dir / "4", i))) << i;
            EXPECT_EQ(ReadPng(FrameFile(dir / "1", i)).rgb, ReadPng(FrameFile(dir / "4", i)).rgb)
                << "frame " << i;
        }
        // No process wrote past the end the one process found.
        EXPECT_EQ(fs::exists(FrameFile(dir / "4", c.frames)),
                  fs::exists(FrameFile(dir / "1", c.frames)));
        EXPECT_FALSE(fs::exists(FrameFile(dir / "4", c.frames + 1)));
    }
}

} // namespace
