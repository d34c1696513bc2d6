// The audio output over SDL2_mixer, driven by the soundtrack's rules as the player drives it:
// what reaches SDL's disk audio driver.
#include "player/core/sound.h"
#include "player/platform/sdl_music.h"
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

TEST(SdlMusicOutput, MusicReachesTheAudioOutput) {
    testing_support::TempDir dir;
    dir.Chdir();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    TSdlMusicOutput output;
    TDemoPlatform platform;
    platform.Music = &output;
    TSound sound(platform);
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

TEST(SdlMusicOutput, AFileThatIsNoMusicIsRefusedWithTheMixersReason) {
    testing_support::TempDir dir;
    dir.Write("music.mp3", "this is text, not music");
    TSdlMusicOutput output;
    ASSERT_TRUE(output.OpenDevice()) << SDL_GetError();
    std::string error;
    EXPECT_FALSE(output.LoadStream((dir / "music.mp3").string(), error));
    EXPECT_FALSE(error.empty());
    output.Start(0); // nothing to play: harmless
}

} // namespace
