// The soundtrack decoded in every format it comes in, a module's positions, and the host
// services that hand the analysis to plug-ins.
#include "player/core/audio_decode.h"
#include "player/core/audio_soundtrack.h"
#include "player/core/host_services.h"
#include "player/core/sound.h"
#include "player/core/sync_demo.h"
#include "tests/core/audio_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using audio_fixture::Sine;

// Bins of the FFT layout lie 44100 / 2048 = 21.5 Hz apart, so 1000 Hz falls at 46.4 and is found
// in bin 46. The count Spectrum returns is ignored: the values start as zeros, and with nothing
// written max_element gives the first of equals, bin 0.
size_t LoudestBin(const TAudioAnalysis& analysis, double ms) {
    std::vector<float> values(1024);
    analysis.Spectrum(ms, TSpectrumLayout::Fft, values.data(), 1024);
    return static_cast<size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

// Writes the same tone through libsndfile in each format, decodes it and checks length, pitch and
// level in turn. The 48000 and 22050 Hz cases go through the resampler: played at the wrong rate,
// the 22050 Hz file would show its tone near bin 93 instead of 46.
TEST(AudioDecode, EveryFormatComesOutAt44100HzMono) {
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
    } cases[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
        {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
        {"low.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        const fs::path path = dir / c.name;
        // A format this libsndfile cannot write fails the test but lets the loop go on to the
        // other formats, unlike the ASSERT below, which ends it.
        if (!audio_fixture::WriteSound(path, c.format, c.rate, 2.0, Sine(1000, 0.5), c.channels)) {
            ADD_FAILURE() << c.name << ": libsndfile cannot write it here";
            continue;
        }
        TDecodedSoundtrack decoded;
        std::string error;
        ASSERT_TRUE(DecodeSoundtrack(path.string(), decoded, error)) << c.name << ": " << error;
        EXPECT_FALSE(decoded.module);
        // Told from the headers (an MP3's after a scan of its frames) as the decoder gives it:
        // exactly at 44100 Hz, to the resampler's last sample at another rate.
        EXPECT_NEAR(static_cast<double>(SoundtrackLength(path.string(), error)),
                    static_cast<double>(decoded.mono.size()), c.rate == 44100 ? 0 : 2)
            << c.name << ": " << error;
        // Two seconds, give or take an encoder's padding.
        EXPECT_NEAR(static_cast<double>(decoded.mono.size()), 88200, 2500) << c.name;
        // The samples are moved out here, so every check on decoded.mono has to stand above this
        // line.
        const TAudioAnalysis analysis(std::move(decoded.mono));
        EXPECT_EQ(LoudestBin(analysis, 1000), 46u) << c.name;
        float rms = 0;
        float peak = 0;
        analysis.Level(1000, rms, peak);
        // A sine of amplitude 0.5 has a root mean square of 0.5 / sqrt(2) = 0.354. Both channels
        // of a stereo file carry the same wave, so their average keeps that level, while their sum
        // would read 0.707.
        EXPECT_NEAR(rms, 0.354, 0.02) << c.name;
    }
}

// Covers plain text under a sound's name, a file of no bytes, a module that ends after its opening
// letters, and a file that does not exist.
TEST(AudioDecode, AFileOfNoSoundFormatSaysWhy) {
    testing_support::TempDir dir;
    dir.Write("text.ogg", "la la la\n");
    dir.Write("empty.wav", "");
    dir.Write("broken.it", "IMPM and then nothing");
    for (const char* name : {"text.ogg", "empty.wav", "broken.it", "missing.flac"}) {
        TDecodedSoundtrack decoded;
        // Samples left from earlier use, so that the check for an empty vector shows that a failed
        // decode clears them.
        decoded.mono.assign(5, 1.0f);
        std::string error;
        EXPECT_FALSE(DecodeSoundtrack((dir / name).string(), decoded, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_TRUE(decoded.mono.empty()) << name;
        // Emptied again, or the message of DecodeSoundtrack would pass for the one
        // SoundtrackLength has to give.
        error.clear();
        EXPECT_EQ(SoundtrackLength((dir / name).string(), error), -1) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty vector, not an error.
std::vector<char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The corpus's modules: decoded as the module library renders them, positions as it gives them.
class ModuleDecode : public ::testing::TestWithParam<const char*> {};

// Plays the module a second time through libopenmpt, 441 samples at a block, and holds both the
// decoded samples and the recorded row changes against it.
TEST_P(ModuleDecode, SamplesAndPositionsAreTheModuleLibrarysOwn) {
    QUORIN_REQUIRE_CORPUS();
    const fs::path path = testing_support::CorpusDir() / "music" / GetParam();
    TDecodedSoundtrack decoded;
    std::string error;
    ASSERT_TRUE(DecodeSoundtrack(path.string(), decoded, error)) << error;
    ASSERT_TRUE(decoded.module);
    // The search below steps back one row from what upper_bound finds, which needs a row to step
    // back to.
    ASSERT_FALSE(decoded.rows.empty());

    openmpt::module own(ReadBytes(path));
    EXPECT_NEAR(static_cast<double>(decoded.mono.size()) / 44100, own.get_duration_seconds(), 0.2);
    // The length told without rendering is the library's duration, to the sample.
    EXPECT_EQ(SoundtrackLength(path.string(), error),
              std::llround(own.get_duration_seconds() * 44100));
    // The library renders in blocks of another size here: the same sound, to float rounding.
    std::vector<float> left(441);
    std::vector<float> right(441);
    int compared = 0;
    // Each read moves the library's position on by 10 ms, so the loop must read every block even
    // where it compares nothing. It ends at the first short read, leaving the tail uncompared.
    for (int64_t block = 0; own.read(44100, 441, left.data(), right.data()) == 441; ++block) {
        // Samples played once this block is read: 441 after block 0, 43218 after block 97.
        const int64_t sample = (block + 1) * 441;
        // Sound is compared over the first 100 blocks, one second, at every seventh sample. The
        // mono mix is the average of left and right.
        if (block < 100) {
            for (size_t i = 0; i < 441; i += 7) {
                ASSERT_NEAR(decoded.mono[static_cast<size_t>(block * 441) + i],
                            0.5f * (left[i] + right[i]), 1e-4)
                    << "sample " << block * 441 + static_cast<int64_t>(i);
            }
        }
        // Where the library says it is, having played to a time, is what we report for that
        // time. Times close to a row change are left out: we look every 32 samples.
        auto next =
            std::upper_bound(decoded.rows.begin(), decoded.rows.end(), sample,
                             [](int64_t s, const TModuleRow& r) { return s < r.firstSample; });
        // Positions are compared every 97 blocks, 0.97 s apart. `next` is the first row to start
        // after `sample`, the one before it the row now playing. With a row starting at 43200,
        // sample 43218 is only 18 past the change and is skipped. The test for end() comes first,
        // as the last row has no successor to read.
        if (block % 97 != 0 || (next != decoded.rows.end() && next->firstSample - sample < 64) ||
            sample - (next - 1)->firstSample < 64) {
            continue;
        }
        TModuleRow row;
        // After 43218 samples the last one heard has index 43217, hence the minus one.
        ASSERT_TRUE(ModuleRowAt(decoded, sample - 1, row));
        EXPECT_EQ(row.order, own.get_current_order()) << sample << " samples";
        EXPECT_EQ(row.pattern, own.get_current_pattern()) << sample << " samples";
        EXPECT_EQ(row.row, own.get_current_row()) << sample << " samples";
        EXPECT_EQ(row.speed, own.get_current_speed()) << sample << " samples";
        EXPECT_EQ(row.tempo, own.get_current_tempo()) << sample << " samples";
        ++compared;
    }
    // Keeps the test from passing with nearly everything skipped: six comparisons take at least
    // 486 blocks, 4.86 s of music.
    EXPECT_GT(compared, 5);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ModuleDecode,
                         ::testing::Values("area1-game.mod", "autonom.s3m", "bb2.s3m"));

TEST(AudioDecode, TheRocketTuneDecodes) {
    QUORIN_REQUIRE_CORPUS();
    const fs::path path = testing_support::CorpusDir() / "rocket" / "rocket-rocket" / "tune.ogg";
    TDecodedSoundtrack decoded;
    std::string error;
    ASSERT_TRUE(DecodeSoundtrack(path.string(), decoded, error)) << error;
    // Zeroed because libsndfile reads the format field on opening and expects 0 there for a file
    // with a header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Closed ahead of the checks, since a failing ASSERT leaves the function at once; `info` keeps
    // its values.
    sf_close(file);
    // Frames and decoded samples can only match one to one if nothing was resampled.
    ASSERT_EQ(info.samplerate, 44100);
    EXPECT_EQ(static_cast<sf_count_t>(decoded.mono.size()), info.frames);
    EXPECT_FALSE(decoded.module);
}

// The host services answer from the music a TSound opened, as plug-ins ask them.
class NoOutput : public TMusicOutput {
public:
    // Refuses both device and stream, so what the plug-ins read in these tests cannot come from
    // playback.
    bool OpenDevice() override { return false; }
    bool LoadStream(const std::string&, std::string&) override { return false; }
    void Start(int32_t) override {}
};

TEST(AudioHostServices, PlugInsReadTheAnalysisOfTheOpenedMusicAndZerosWithout) {
    testing_support::TempDir dir;
    dir.Chdir();
    // An amplitude of 0.01 keeps the analyser's values below their top. A louder tone would bring
    // bins beside the peak to 1 as well, and max_element would return the first of them.
    ASSERT_TRUE(audio_fixture::WriteSound(dir / "music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          44100, 2.0, Sine(1000, 0.01)));
    const QuorinHost& host = HostTable();
    // Filled with -1 so that a zero found later must have been written by the host call.
    std::vector<float> values(1024, -1.0f);
    {
        // Declared in this order so that the TSound is destroyed first, while the output and
        // platform it was given still exist.
        NoOutput output;
        TDemoPlatform platform;
        platform.Music = &output;
        TSound sound(platform);
        sound.Init();
        // No audio device: the plug-ins see the soundtrack all the same.
        sound.OpenStream("music.wav");
        ASSERT_EQ(host.audio_spectrum(1000, QUORIN_SPECTRUM_ANALYSER, values.data(), 1024), 512);
        EXPECT_EQ(std::max_element(values.begin(), values.begin() + 512) - values.begin(), 46);
        EXPECT_EQ(values[600], 0.0f) << "past what was written: zeros";
        // 77 is no known layout: the call reports 0 values and still clears the buffer, wiping the
        // peak that bin 46 held.
        EXPECT_EQ(host.audio_spectrum(1000, 77, values.data(), 1024), 0);
        EXPECT_EQ(values[46], 0.0f);
        EXPECT_EQ(host.audio_waveform(1000, values.data(), 512), 512);
        float rms = 0;
        float peak = 0;
        EXPECT_EQ(host.audio_level(1000, &rms, &peak), 1);
        EXPECT_NEAR(peak, 0.01, 0.001);
        EXPECT_EQ(host.audio_sample_rate(), 44100);
        int32_t order = -1;
        // A WAV has no orders or rows, so the module calls report failure though a soundtrack is
        // open.
        EXPECT_EQ(host.module_position(1000, &order, nullptr, nullptr, nullptr, nullptr), 0);
        double bpm = 0;
        int32_t rows = 0;
        EXPECT_FALSE(SoundtrackModuleTempo(1000, bpm, rows));
    }
    // Its TSound gone, the music is gone for the plug-ins too.
    EXPECT_EQ(host.audio_spectrum(1000, QUORIN_SPECTRUM_FFT, values.data(), 1024), 0);
    EXPECT_EQ(values[46], 0.0f);
    EXPECT_EQ(host.audio_sample_rate(), 0);
}

TEST(AudioHostServices, WorkStartedBeforeTheLoadIsSeenOnceThatMusicIsOpened) {
    testing_support::TempDir dir;
    dir.Chdir();
    for (const char* name : {"music.wav", "other.wav"}) {
        ASSERT_TRUE(audio_fixture::WriteSound(dir / name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                                              0.5, Sine(1000, 0.01)));
    }
    const QuorinHost& host = HostTable();
    NoOutput output;
    TDemoPlatform platform;
    platform.Music = &output;
    {
        TSound sound(platform);
        sound.PrepareAnalysis("music.wav");
        // Holding this pointer keeps the prepared soundtrack alive, so no newly made one can have
        // the same address and pass the comparison below.
        const std::shared_ptr<TSoundtrack> prepared = sound.Soundtrack();
        ASSERT_NE(prepared, nullptr);
        // During the load the plug-ins see no soundtrack, as they never did.
        EXPECT_EQ(CurrentSoundtrack(), nullptr);
        EXPECT_EQ(host.audio_sample_rate(), 0);
        sound.OpenStream("music.wav");
        EXPECT_EQ(CurrentSoundtrack(), prepared) << "the work is taken over, not made again";
        EXPECT_EQ(host.audio_sample_rate(), 44100);
    }
    {
        // Another file opened than the one prepared: that file's own work.
        TSound sound(platform);
        sound.PrepareAnalysis("music.wav");
        sound.OpenStream("other.wav");
        ASSERT_NE(CurrentSoundtrack(), nullptr);
        EXPECT_EQ(CurrentSoundtrack()->FileName(), "other.wav");
    }
    TSound none(platform);
    none.PrepareAnalysis("missing.wav");
    EXPECT_EQ(none.Soundtrack(), nullptr);
    // music.wav does exist, so the null pointer after this comes from the switch, not from a
    // missing file as above.
    none.SetAnalysis(false);
    none.PrepareAnalysis("music.wav");
    EXPECT_EQ(none.Soundtrack(), nullptr) << "no analysis wanted";
}

// At speed 6 and tempo 125 a row lasts 6 * 2.5 / 125 = 0.12 s. Order 0 has 64 rows, so row 19 of
// order 1 starts after 83 rows, at 9.96 s.
TEST(AudioHostServices, AModuleTellsItsPositionAndTempo) {
    QUORIN_REQUIRE_CORPUS();
    testing_support::TempDir dir;
    dir.Chdir();
    fs::copy_file(testing_support::CorpusDir() / "music" / "area1-game.mod", dir / "music.mod");
    NoOutput output;
    TDemoPlatform platform;
    platform.Music = &output;
    TSound sound(platform);
    sound.OpenStream("music.mod");
    int32_t order = -1;
    int32_t pattern = -1;
    int32_t row = -1;
    int32_t speed = -1;
    double tempo = -1;
    const QuorinHost& host = HostTable();
    ASSERT_EQ(host.module_position(10000, &order, &pattern, &row, &speed, &tempo), 1);
    // Row 19 of order 1 plays from 9.96 s to 10.08 s.
    EXPECT_EQ(order, 1);
    EXPECT_EQ(row, 19);
    EXPECT_EQ(speed, 6);
    EXPECT_EQ(tempo, 125);
    double bpm = 0;
    int32_t rowsPerBeat = 0;
    ASSERT_TRUE(SoundtrackModuleTempo(10000, bpm, rowsPerBeat));
    EXPECT_EQ(rowsPerBeat, 4);
    // Four rows last 4 * 2.5 * speed / tempo seconds, which makes 6 * tempo / speed beats a
    // minute: here 6 * 125 / 6 = 125.
    EXPECT_DOUBLE_EQ(bpm, 6.0 * tempo / speed);
}

// The word "module" takes the tempo from the music in the current folder, so the test changes that
// folder step by step: empty, then a WAV, then a module.
TEST(AudioModuleTempo, TempoModuleIsTheModulesStartTempoAsBeatsOfFourRows) {
    QUORIN_REQUIRE_CORPUS();
    testing_support::TempDir dir;
    dir.Chdir();
    TSyncTempo tempo;
    EXPECT_FALSE(ParseTempo("module", tempo)) << "no music";
    ASSERT_TRUE(audio_fixture::WriteSound(dir / "music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          44100, 0.5, Sine(1000, 0.1)));
    EXPECT_FALSE(ParseTempo("module", tempo)) << "music that is no module";
    EXPECT_EQ(ModuleLengthMs((dir / "music.wav").string()), -1);
    fs::copy_file(testing_support::CorpusDir() / "music" / "autonom.s3m", dir / "music.s3m");
    // Removed so that the module is the only music left to choose.
    fs::remove(dir / "music.wav");
    ASSERT_TRUE(ParseTempo("module", tempo));
    // Nothing has been rendered from this copy, so its current tempo and speed are those at the
    // start.
    openmpt::module own(ReadBytes(dir / "music.s3m"));
    EXPECT_EQ(tempo.RowsPerBeat, 4);
    EXPECT_DOUBLE_EQ(tempo.BeatsPerMinute, 6.0 * own.get_current_tempo() / own.get_current_speed());
    EXPECT_EQ(ModuleLengthMs((dir / "music.s3m").string()),
              std::llround(own.get_duration_seconds() * 1000));
    // A longer word that merely begins with "module" has to be refused.
    EXPECT_FALSE(ParseTempo("modules", tempo));
}

} // namespace
