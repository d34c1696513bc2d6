// What the check tells of a timeline that runs past the end of its music: a block that starts
// after the end, one the end cuts, an Exit reached after it, each once with its line, in both
// project forms; nothing for a block that ends with the music, nor without music to compare.
#include "player/core/audio_decode.h"
#include "player/core/check.h"
#include "player/core/demo.h"
#include "player/core/project_toml.h"
#include "tests/core/audio_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TestLayer {
    std::string name;
    std::string line;                                // its one command line; empty: none
    std::vector<std::pair<int32_t, int32_t>> blocks; // ticks
};

// demo.toml with one line per block: the first layer's name on line 5, its command line on 6,
// its blocks from line 8 on; each layer takes six lines and one a block.
std::string TomlText(const std::vector<TestLayer>& layers) {
    std::string text = "title = \"T\"\nplugins = 'plugins\\'\n";
    for (const TestLayer& layer : layers) {
        text += "\n[[layer]]\nname = \"" + layer.name + "\"\nlines = [" +
                (layer.line.empty() ? "" : "\"" + layer.line + "\"") + "]\nblocks = [\n";
        for (const auto& [start, end] : layer.blocks) {
            text += "    [" + TicksAsSeconds(start) + ", " + TicksAsSeconds(end) + "],\n";
        }
        text += "]\n";
    }
    return text;
}

// demo.dmo: the first layer's name on line 12; a layer's record is its name, three counts, its
// command line, then two lines a block.
std::string DmoText(const std::vector<TestLayer>& layers) {
    std::string text =
        "version2\n1\n0\n0\n\n\n\nplugins\\\n\nT\n" + std::to_string(layers.size() - 1) + "\n";
    for (const TestLayer& layer : layers) {
        text += layer.name + "\n0\n" + std::to_string(static_cast<int>(layer.blocks.size()) - 1) +
                "\n-1\n" + layer.line + "\n";
        for (const auto& [start, end] : layer.blocks) {
            text += std::to_string(start) + "\n" + std::to_string(end) + "\n";
        }
    }
    return text + "-1\n";
}

// Loads the project `file` from the working directory and holds it against `music` there.
std::vector<std::string> MusicEndWarnings(const std::string& file, const std::string& music) {
    TDemo demo;
    testing::internal::CaptureStderr(); // the load's own warnings are told elsewhere
    demo.LoadProject(file);
    testing::internal::GetCapturedStderr();
    std::vector<std::string> said;
    for (const TDemoWarning& warning : CheckMusicEnd(demo, music, PlayedMusicLength(music))) {
        said.push_back(Placed(file, warning));
    }
    return said;
}

class MusicEndCheck : public ::testing::Test {
protected:
    MusicEndCheck() { dir.Chdir(); }

    // `seconds` of a quiet tone as music.wav.
    void WriteWav(double seconds, int rate = 44100) {
        ASSERT_TRUE(audio_fixture::WriteSound(dir / "music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                              rate, seconds, audio_fixture::Sine(440, 0.2)));
    }

    testing_support::TempDir dir;
};

// The music is 10 s; positions step by 125 ms (20 ticks), and 10 s is position 1600.
constexpr int32_t S = 160; // ticks a second

TEST_F(MusicEndCheck, BlocksAndExitPastTheEndAreToldOnceEach) {
    struct Case {
        const char* what;
        std::vector<TestLayer> layers;
        std::vector<std::string> said; // demo.toml
    };
    const Case cases[] = {
        {"all before the end, the last block and the Exit's block ending at it",
         {{"show", "", {{0, 9 * S}}}, {"end", "Exit", {{9 * S + 80, 10 * S}}}},
         {}},
        {"a last block ending within a frame of the end (its last frame is the music's last)",
         {{"show", "", {{0, 10 * S + 16}}}, {"end", "Exit", {{10 * S, 10 * S + 16}}}},
         {}},
        {"a block cut by the end, no Exit reached",
         {{"show", "", {{5 * S, 12 * S}}}, {"end", "Exit", {}}},
         {"demo.toml:8: layer 'show': the block from 5 s to 12 s ends past the end of the music "
          "(music.wav, 10 s): it shows on in silence after the music stops, and a capture, "
          "which ends with the music, cuts it there"}},
        {"a block wholly past the end, and the Exit after it",
         {{"show", "", {{0, 9 * S}, {11 * S, 12 * S}}}, {"end", "Exit", {{12 * S + 80, 13 * S}}}},
         {"demo.toml:9: layer 'show': the block from 11 s to 12 s starts after the end of the "
          "music (music.wav, 10 s): it shows in silence, and never in a capture, which ends "
          "with the music",
          "demo.toml:14: layer 'end': Exit is first reached at 12.5 s, past the end of the "
          "music (music.wav, 10 s): the demo runs on in silence for 2.5 s before this Exit ends "
          "it, and a capture, which ends with the music, stops before it",
          "demo.toml:16: layer 'end': the block from 12.5 s to 13 s starts after the end of the "
          "music (music.wav, 10 s): it shows in silence, and never in a capture, which ends "
          "with the music"}},
        {"the demo ends before the music: a block cut at the end is the Exit's, one past it "
         "never shows",
         {{"show", "", {{5 * S, 11 * S}, {11 * S + 80, 12 * S}}},
          {"end", "Exit", {{9 * S, 10 * S}}}},
         {"demo.toml:9: layer 'show': the block from 11.5 s to 12 s starts after the end of the "
          "music (music.wav, 10 s): it never shows, as the demo ends at 9 s first (Exit in "
          "layer 'end', line 14)"}},
        {"two Exit lines past the end: the second never runs",
         {{"end", "Exit", {{11 * S, 11 * S}}}, {"again", "Exit", {{12 * S, 12 * S}}}},
         {"demo.toml:6: layer 'end': Exit is first reached at 11 s, past the end of the music "
          "(music.wav, 10 s): the demo runs on in silence for 1 s before this Exit ends it, and "
          "a capture, which ends with the music, stops before it",
          "demo.toml:8: layer 'end': the block from 11 s to 11 s starts after the end of the "
          "music (music.wav, 10 s): it shows in silence, and never in a capture, which ends "
          "with the music",
          "demo.toml:13: layer 'again': Exit is first reached at 12 s, past the end of the "
          "music (music.wav, 10 s): it never runs, as the demo ends at 11 s first (Exit in "
          "layer 'end', line 6)",
          "demo.toml:15: layer 'again': the block from 12 s to 12 s starts after the end of "
          "the music (music.wav, 10 s): it never shows, as the demo ends at 11 s first (Exit "
          "in layer 'end', line 6)"}},
    };
    WriteWav(10.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("demo.toml", TomlText(c.layers));
        EXPECT_EQ(MusicEndWarnings("demo.toml", "music.wav"), c.said);
    }
}

TEST_F(MusicEndCheck, DemoDmoNamesTheBlockByItsTicksAndSaysTheSeconds) {
    // Lines: "show" from 12 (blocks on 17 and 19), "end" from 21 (Exit on 25, block on 26).
    const std::vector<TestLayer> layers = {{"show", "", {{5 * S, 12 * S}, {11 * S, 12 * S}}},
                                           {"end", "Exit", {{12 * S + 80, 13 * S}}}};
    WriteWav(10.0);
    dir.Write("demo.dmo", DmoText(layers));
    const std::vector<std::string> expected = {
        "demo.dmo:17: block 0 of layer 'show' (800 to 1920 ticks: 5 s to 12 s) ends past the "
        "end of the music (music.wav, 10 s): it shows on in silence after the music stops, and "
        "a capture, which ends with the music, cuts it there",
        "demo.dmo:19: block 1 of layer 'show' (1760 to 1920 ticks: 11 s to 12 s) starts after "
        "the end of the music (music.wav, 10 s): it shows in silence, and never in a capture, "
        "which ends with the music",
        "demo.dmo:25: layer 'end': Exit is first reached at 12.5 s (position 2000), past the "
        "end of the music (music.wav, 10 s): the demo runs on in silence for 2.5 s before this "
        "Exit ends it, and a capture, which ends with the music, stops before it",
        "demo.dmo:26: block 0 of layer 'end' (2000 to 2080 ticks: 12.5 s to 13 s) starts after "
        "the end of the music (music.wav, 10 s): it shows in silence, and never in a capture, "
        "which ends with the music",
    };
    EXPECT_EQ(MusicEndWarnings("demo.dmo", "music.wav"), expected);
}

TEST_F(MusicEndCheck, TheLengthIsTheSamplesAtTheSoundtrackRateWhateverTheFilesRate) {
    // 9.9 s at 22050 Hz: the music ends in the frame of position 1580, 9.875 s.
    WriteWav(9.9, 22050);
    EXPECT_EQ(PlayedMusicLength("music.wav"), 436590);
    dir.Write("demo.toml", TomlText({{"show", "", {{0, 1580}}}, {"end", "Exit", {{1580, 1599}}}}));
    EXPECT_EQ(MusicEndWarnings("demo.toml", "music.wav"), std::vector<std::string>{});
    dir.Write("demo.toml", TomlText({{"show", "", {{0, 1600}}}}));
    EXPECT_EQ(MusicEndWarnings("demo.toml", "music.wav"),
              std::vector<std::string>{
                  "demo.toml:8: layer 'show': the block from 0 s to 10 s ends past the end of "
                  "the music (music.wav, 9.9 s): it shows on in silence after the music stops, "
                  "and a capture, which ends with the music, cuts it there"});
}

// No music, or music the player cannot play or read: nothing to compare with, no warning (what
// is wrong with the file is told where it is opened).
TEST_F(MusicEndCheck, WithoutMusicToCompareWithNothingIsTold) {
    const std::string wav = [this] {
        WriteWav(1.0);
        std::string bytes = testing_support::ReadFile(dir / "music.wav");
        fs::remove(dir / "music.wav");
        return bytes;
    }();
    const struct {
        const char* what;
        const char* name;
        std::string bytes; // empty and a folder: made below
    } cases[] = {
        {"no music file", "music.mp3", "-"},
        {"text in music.mp3", "music.mp3", "not music at all\n"},
        {"a WAV named music.ogg: the output cannot play it", "music.ogg", wav},
        {"an empty file", "music.wav", ""},
        {"a folder", "music.wav", "folder"},
        {"a module the library cannot read", "music.it", "IMPM and then nothing"},
    };
    dir.Write("demo.toml",
              TomlText({{"show", "", {{0, 100 * S}}}, {"end", "Exit", {{99 * S, 100 * S}}}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes;
        if (bytes == "folder") {
            fs::create_directory(dir / c.name);
        } else if (bytes != "-") {
            dir.Write(c.name, bytes);
        }
        EXPECT_EQ(PlayedMusicLength(c.name), -1);
        EXPECT_EQ(MusicEndWarnings("demo.toml", c.name), std::vector<std::string>{});
        fs::remove_all(dir / c.name);
    }
}

// A module's length is the module library's duration, told without rendering it.
TEST_F(MusicEndCheck, AModuleEndsWhereTheModuleLibrarySays) {
    QUORIN_REQUIRE_CORPUS();
    const fs::path source = testing_support::CorpusDir() / "music" / "autonom.s3m";
    fs::copy_file(source, dir / "music.s3m");
    std::ifstream in(source, std::ios::binary);
    const openmpt::module own(std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    const double seconds = own.get_duration_seconds();
    EXPECT_EQ(PlayedMusicLength("music.s3m"), std::llround(seconds * kSoundtrackRate));

    // A block to the last whole step before the end is fine; one two seconds past it is cut.
    const int32_t lastStep = static_cast<int32_t>(std::floor(seconds * 8)) * 20;
    dir.Write("demo.toml", TomlText({{"show", "", {{0, lastStep}}}}));
    EXPECT_EQ(MusicEndWarnings("demo.toml", "music.s3m"), std::vector<std::string>{});
    dir.Write("demo.toml", TomlText({{"show", "", {{0, lastStep + 2 * S}}}}));
    const std::vector<std::string> said = MusicEndWarnings("demo.toml", "music.s3m");
    ASSERT_EQ(said.size(), 1u);
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    std::string shown = length;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') {
        shown.pop_back();
    }
    EXPECT_NE(said[0].find("ends past the end of the music (music.s3m, " + shown + " s)"),
              std::string::npos)
        << said[0];
}

} // namespace
