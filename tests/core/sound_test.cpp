#include "player/core/sound.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// The fixture is a 1.5 s sine tone at 440 Hz (sox synth, encoded with lame).
std::string ToneFixture() {
    return (testing_support::SourceDir() / "tests" / "core" / "fixtures" / "tone.mp3").string();
}

// Bytes of signed 16-bit samples that are not silence.
size_t LoudSamples(const std::string& raw) {
    size_t loud = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) |
                                                    (static_cast<uint8_t>(raw[i + 1]) << 8));
        if (sample > 1000 || sample < -1000) {
            ++loud;
        }
    }
    return loud;
}

TEST(TSound, PlayBeforeInitDoesNothing) {
    TSound sound;
    sound.Play();
    EXPECT_FALSE(sound.IsPlaying());
}

TEST(TSound, MissingFileStillCountsAsPlaying) {
    testing_support::TempDir dir;
    dir.Chdir();
    TSound sound;
    sound.Init();
    EXPECT_TRUE(sound.Initialized());
    testing::internal::CaptureStderr();
    sound.OpenStream("music.mp3");
    const std::string err = testing::internal::GetCapturedStderr();
    sound.Play();
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_FALSE(sound.HasStream());
    EXPECT_NE(err.find("quorin: no music"), std::string::npos) << err;
}

TEST(TSound, MusicReachesTheAudioOutput) {
    testing_support::TempDir dir;
    dir.Chdir();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    TSound sound;
    sound.Init();
    sound.OpenStream(ToneFixture());
    ASSERT_TRUE(sound.HasStream());
    sound.Play();
    // The disk driver writes in real time; a busy machine can fall behind, so wait for a quarter
    // second of stereo 16-bit output (44100 bytes) for up to a minute.
    std::string raw;
    for (int i = 0; i < 600 && raw.size() <= 44100u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        raw = testing_support::ReadFile(dir / "out.raw");
    }
    EXPECT_GT(raw.size(), 44100u);
    EXPECT_GT(LoudSamples(raw), raw.size() / 8) << "the output is silent";
}

} // namespace
