// Tracker modules through the audio output: what reaches SDL's disk audio driver is what the
// module library renders, and the position and seeks are the library's.
#include "player/core/sound.h"
#include "player/platform/sdl_music.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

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

class ModuleMusic : public ::testing::TestWithParam<const char*> {};

TEST_P(ModuleMusic, WhatTheDeviceGetsIsWhatTheModuleLibraryRenders) {
    QUORIN_REQUIRE_CORPUS();
    testing_support::TempDir dir;
    dir.Chdir();
    fs::copy_file(testing_support::CorpusDir() / "music" / GetParam(), dir / "music.mod");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    TSdlMusicOutput output;
    TDemoPlatform platform;
    platform.Music = &output;
    TSound sound(platform);
    sound.Init();
    sound.OpenStream("music.mod");
    ASSERT_TRUE(sound.HasStream());
    ASSERT_TRUE(output.PlaysModule());
    sound.Play();

    // The library's own rendering of the first seconds, in blocks of the mixer's buffer (2048
    // frames).
    openmpt::module own(ReadBytes(dir / "music.mod"));
    own.ctl_set_integer("dither", 0);
    std::vector<int16_t> expected(2 * 2048 * 44);
    for (size_t block = 0; block < 44; ++block) {
        own.read_interleaved_stereo(44100, 2048, expected.data() + block * 2 * 2048);
    }
    const size_t ownStart = FirstSound(expected);
    constexpr size_t kCompared = 2 * 44100; // one second of stereo samples
    ASSERT_LT(ownStart + kCompared, expected.size());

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
    // The sound starts where the device's silence ends: at the frame, near the first sound,
    // where the library's samples line up best.
    const size_t first = FirstSound(got);
    ASSERT_LT(first + kCompared, got.size()) << "the output is silent or too short";
    auto differences = [&](size_t start, size_t count, int tolerance) {
        size_t apart = 0;
        for (size_t i = 0; i < count && start + i < got.size(); ++i) {
            apart += std::abs(got[start + i] - expected[ownStart + i]) > tolerance ? 1 : 0;
        }
        return apart;
    };
    size_t start = first;
    for (size_t at = first >= 8192 ? first - 8192 : 0; at <= first + 8192; at += 2) {
        if (differences(at, 4096, 1) < differences(start, 4096, 1)) {
            start = at;
        }
    }
    EXPECT_EQ(differences(start, kCompared, 0), 0u)
        << "samples that differ in the first second (" << differences(start, kCompared, 2)
        << " by more than 2)";
}

INSTANTIATE_TEST_SUITE_P(Corpus, ModuleMusic,
                         ::testing::Values("area1-game.mod", "autonom.s3m", "bb2.s3m"));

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
