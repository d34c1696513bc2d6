// Tracker modules and Ogg Vorbis through the audio output: what reaches SDL's disk audio driver
// is what the module library renders or the reference decoder gives, and a module's position
// and seeks are the library's.
#include "player/core/sound.h"
#include "player/platform/sdl_music.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> Samples(const std::string& raw) {
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

size_t FirstSound(const std::vector<int16_t>& samples) {
    size_t i = 0;
    while (i < samples.size() && samples[i] == 0) {
        ++i;
    }
    return i & ~size_t{1}; // the frame's left sample
}

// Plays `source` (copied into a fresh folder as `name`) through the player's audio output on
// SDL's disk driver and returns the first samples that reached the device, from the first sound
// on, lined up with `expected` (interleaved stereo, 16-bit, from its own first sound); at least
// one second of them, or an empty vector when the output stayed silent or short.
std::vector<int16_t> PlayedOnDisk(const fs::path& source, const std::string& name,
                                  const std::vector<int16_t>& expected, bool module) {
    testing_support::TempDir dir;
    dir.Chdir();
    fs::copy_file(source, dir / name);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    TSdlMusicOutput output;
    TDemoPlatform platform;
    platform.Music = &output;
    TSound sound(platform);
    sound.Init();
    sound.OpenStream(name);
    EXPECT_TRUE(sound.HasStream());
    EXPECT_EQ(output.PlaysModule(), module);
    sound.Play();

    const size_t ownStart = FirstSound(expected);
    constexpr size_t kCompared = 2 * 44100; // one second of stereo samples
    EXPECT_LT(ownStart + kCompared, expected.size());
    // The disk driver writes in real time, after the silence it played before the start; a busy
    // machine can fall behind, so wait for the second of sound for up to a minute.
    std::vector<int16_t> got;
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        got = Samples(testing_support::ReadFile(dir / "out.raw"));
        if (FirstSound(got) + kCompared < got.size()) {
            break;
        }
    }
    ::unsetenv("SDL_DISKAUDIOFILE");
    // The sound starts where the device's silence ends: at the frame, near the first sound,
    // where the expected samples line up best.
    const size_t first = FirstSound(got);
    if (first + kCompared >= got.size()) {
        return {};
    }
    auto differences = [&](size_t start, size_t count) {
        size_t apart = 0;
        for (size_t i = 0; i < count && start + i < got.size(); ++i) {
            apart += std::abs(got[start + i] - expected[ownStart + i]) > 1 ? 1 : 0;
        }
        return apart;
    };
    size_t start = first;
    for (size_t at = first >= 8192 ? first - 8192 : 0; at <= first + 8192; at += 2) {
        if (differences(at, 4096) < differences(start, 4096)) {
            start = at;
        }
    }
    return {got.begin() + static_cast<std::ptrdiff_t>(start),
            got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), start + kCompared))};
}

// How many of `got`'s samples differ from `expected` (from its first sound) by more than
// `tolerance`.
size_t Differences(const std::vector<int16_t>& got, const std::vector<int16_t>& expected,
                   int tolerance) {
    const size_t ownStart = FirstSound(expected);
    size_t apart = 0;
    for (size_t i = 0; i < got.size() && ownStart + i < expected.size(); ++i) {
        apart += std::abs(got[i] - expected[ownStart + i]) > tolerance ? 1 : 0;
    }
    return apart;
}

class ModuleMusic : public ::testing::TestWithParam<const char*> {};

TEST_P(ModuleMusic, WhatTheDeviceGetsIsWhatTheModuleLibraryRenders) {
    QUORIN_REQUIRE_CORPUS();
    const fs::path file = testing_support::CorpusDir() / "music" / GetParam();
    // The library's own rendering of the first seconds, in blocks of the mixer's buffer (2048
    // frames).
    openmpt::module own(ReadBytes(file));
    own.ctl_set_integer("dither", 0);
    std::vector<int16_t> expected(2 * 2048 * 44);
    for (size_t block = 0; block < 44; ++block) {
        own.read_interleaved_stereo(44100, 2048, expected.data() + block * 2 * 2048);
    }
    const std::vector<int16_t> got = PlayedOnDisk(file, "music.mod", expected, true);
    ASSERT_FALSE(got.empty()) << "the output is silent or too short";
    EXPECT_EQ(Differences(got, expected, 0), 0u)
        << "samples that differ in the first second (" << Differences(got, expected, 2)
        << " by more than 2)";
}

INSTANTIATE_TEST_SUITE_P(Corpus, ModuleMusic,
                         ::testing::Values("area1-game.mod", "autonom.s3m", "bb2.s3m"));

// An Ogg Vorbis soundtrack reaches the device as the reference decoder (libvorbis through
// libsndfile) decodes it: the mixer's own decoder rounds differently by a step at most.
TEST(OggMusic, WhatTheDeviceGetsIsWhatTheDecoderGives) {
    QUORIN_REQUIRE_CORPUS();
    const fs::path file = testing_support::CorpusDir() / "rocket" / "rocket-rocket" / "tune.ogg";
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.samplerate, 44100); // the mixer's rate: nothing is resampled
    std::vector<int16_t> expected(2 * 44100 * 30);
    expected.resize(2 * static_cast<size_t>(sf_readf_short(
                            sound, expected.data(), static_cast<sf_count_t>(expected.size() / 2))));
    sf_close(sound);
    const std::vector<int16_t> got = PlayedOnDisk(file, "music.ogg", expected, false);
    ASSERT_FALSE(got.empty()) << "the output is silent or too short";
    EXPECT_EQ(Differences(got, expected, 1), 0u)
        << "samples that differ in the first second by more than one step ("
        << Differences(got, expected, 8) << " by more than 8)";
}

TEST(ModuleMusicPosition, ASeekLandsOnTheRowTheLibraryGivesForTheTime) {
    QUORIN_REQUIRE_CORPUS();
    testing_support::TempDir dir;
    dir.Chdir();
    const fs::path file = testing_support::CorpusDir() / "music" / "area1-game.mod";
    fs::copy_file(file, dir / "music.s3m"); // named as another kind: its bytes decide
    TSdlMusicOutput output;
    ASSERT_TRUE(output.OpenDevice()) << SDL_GetError();
    std::string error;
    ASSERT_TRUE(output.LoadStream((dir / "music.s3m").string(), error)) << error;
    int32_t ms = -1;
    EXPECT_FALSE(output.PlayPosition(ms)) << "not started";
    output.Start(0);
    // Paused, the position stays where the seek left it.
    output.Pause();
    openmpt::module own(ReadBytes(file));
    for (const double seconds : {10.0, 31.37, 2.0, 0.0}) {
        output.Seek(static_cast<int32_t>(seconds * 1000));
        own.set_position_seconds(seconds);
        ASSERT_TRUE(output.PlayPosition(ms));
        EXPECT_EQ(ms, std::llround(own.get_position_seconds() * 1000)) << seconds << " s";
        EXPECT_GE(ms, seconds * 1000) << "the row at or after the time";
    }
    output.Resume();
}

} // namespace
