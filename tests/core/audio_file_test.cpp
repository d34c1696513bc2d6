// Which soundtrack a demo folder plays, and what a file's first bytes say it is.
#include "player/core/audio_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Builds a file image from texts placed at given offsets, with zeros in the gaps; `size` is the
// least length. {0, "RIFF"} and {8, "WAVEfmt "} give 16 bytes, of which 4 to 7 are zero.
std::string Bytes(std::initializer_list<std::pair<size_t, std::string>> parts, size_t size = 0) {
    std::string bytes(size, '\0');
    for (const auto& [at, text] : parts) {
        // Grown first, because replace throws when its position lies past the end of the string.
        if (bytes.size() < at + text.size()) {
            bytes.resize(at + text.size(), '\0');
        }
        bytes.replace(at, text.size(), text);
    }
    return bytes;
}

TMusicKind Sniff(const std::string& bytes) {
    return SniffMusic(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(AudioFile, TheFirstBytesTellTheKind) {
    // An Ogg page header of 27 bytes, its last byte counting one segment, then that segment's
    // length: 28 bytes in all. The codec's own name follows directly, and it alone separates
    // Vorbis from Opus.
    const std::string oggPage = std::string("OggS") + std::string(22, '\0') + '\x01' + '\x1e';
    const struct {
        const char* what;
        std::string bytes;
        TMusicKind kind;
    } cases[] = {
        {"an ID3 tag", "ID3\x04", TMusicKind::Mp3},
        {"an MPEG frame", std::string("\xff\xfb\x90\x64", 4), TMusicKind::Mp3},
        {"a sync with a bad bit rate", std::string("\xff\xfb\xf0\x64", 4), TMusicKind::Unknown},
        {"Ogg Vorbis", oggPage + "\x01vorbis", TMusicKind::OggVorbis},
        {"Ogg Opus", oggPage + "OpusHead", TMusicKind::Opus},
        {"Ogg of another codec", oggPage + "Speex   ", TMusicKind::Unknown},
        {"FLAC", "fLaC\0\0\0\x22", TMusicKind::Flac},
        {"WAV", Bytes({{0, "RIFF"}, {8, "WAVEfmt "}}), TMusicKind::Wav},
        {"RIFF of another kind", Bytes({{0, "RIFF"}, {8, "AVI "}}), TMusicKind::Unknown},
        {"XM", "Extended Module: tune", TMusicKind::Xm},
        {"IT", "IMPMtune", TMusicKind::It},
        {"S3M", Bytes({{0, "tune"}, {44, "SCRM"}}), TMusicKind::S3m},
        {"MOD M.K.", Bytes({{0, "tune"}, {1080, "M.K."}}), TMusicKind::Mod},
        {"MOD 8CHN", Bytes({{1080, "8CHN"}}), TMusicKind::Mod},
        {"MOD 16CH", Bytes({{1080, "16CH"}}), TMusicKind::Mod},
        {"MOD cut before its tag", Bytes({{0, "tune"}}, 1082), TMusicKind::Unknown},
        {"text", "la la la\n", TMusicKind::Unknown},
        {"nothing", "", TMusicKind::Unknown},
    };
    // The MOD tag fills bytes 1080 to 1083, so the image of 1082 bytes ends inside it and must
    // stay Unknown.
    for (const auto& c : cases) {
        EXPECT_EQ(Sniff(c.bytes), c.kind) << c.what;
    }
}

// One name may fit several kinds, as .ogg does Vorbis and Opus, and the case of the letters does
// not matter.
TEST(AudioFile, NamesAndKinds) {
    EXPECT_TRUE(NameFitsKind("music.ogg", TMusicKind::OggVorbis));
    EXPECT_TRUE(NameFitsKind("music.ogg", TMusicKind::Opus));
    EXPECT_TRUE(NameFitsKind("MUSIC.S3M", TMusicKind::S3m));
    EXPECT_FALSE(NameFitsKind("music.mp3", TMusicKind::OggVorbis));
    EXPECT_FALSE(NameFitsKind("music.xm", TMusicKind::It));
    EXPECT_EQ(KindOfName("music.txt"), TMusicKind::Unknown);
    EXPECT_TRUE(IsModule(TMusicKind::Mod));
    EXPECT_FALSE(IsModule(TMusicKind::Wav));
}

// With no candidate present the answer is still music.mp3, so callers get a name that may not
// exist. MUSIC.OGG is found too but reported in lower case.
TEST(AudioFile, TheFolderPlaysMusicMp3AndElseTheFirstOfTheOthers) {
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        const char* chosen;
    } cases[] = {
        {{}, {}, "music.mp3"},
        {{"music.mp3", "music.ogg"}, {}, "music.mp3"},
        {{"music.ogg"}, {}, "music.ogg"},
        {{"music.it", "music.flac", "music.s3m"}, {}, "music.flac"},
        {{"music.xm", "music.it"}, {}, "music.xm"},
        {{"MUSIC.OGG"}, {}, "music.ogg"},
        {{"music.wav"}, {"music.opus"}, "music.opus"},
        {{"music.wav"}, {"music.mp3"}, "music.mp3"},
        {{"tune.ogg", "music.mp3.bak"}, {}, "music.mp3"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir dir;
        dir.Chdir();
        for (const std::string& name : c.files) {
            // The content is a single letter, so the choice can rest on names alone.
            dir.Write(name, "x");
        }
        for (const std::string& name : c.folders) {
            // A folder of a fitting name counts like a file: music.opus as a folder wins over the
            // file music.wav.
            std::filesystem::create_directory(dir / name);
        }
        EXPECT_EQ(ChooseMusicFile(), c.chosen)
            << c.files.size() << " files, first " << (c.files.empty() ? "" : c.files[0]);
    }
}

} // namespace
