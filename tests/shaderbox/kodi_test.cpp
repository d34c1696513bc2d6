// Real Shadertoy shaders as written: every fragment shader of Debian's
// kodi-visualization-shadertoy-data, with the channels its presets.json gives, builds and draws
// pictures at 1, 5 and 10 s that are not blank and that change with time. The audio they see
// is the showpiece example's soundtrack (examples/showpiece/music.mp3), decoded and analysed by
// the player's own code and answered through the host services as the player answers them.
// Skipped without the package.
//
// The results go to shadertoy-results.md in the build folder: a table for the README.
#include "tests/shaderbox/shaderbox_fixture.h"

#include "player/core/audio_soundtrack.h"

#include <GL/gl.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace shaderbox_test {
namespace {

namespace fs = std::filesystem;

const fs::path kResources = "/usr/share/kodi/addons/visualization.shadertoy/resources";

// The channels presets.json gives each shader file ("audio", "tex02.png" or "").
std::map<std::string, std::vector<std::string>> Presets() {
    std::map<std::string, std::vector<std::string>> presets;
    const std::string text = testing_support::ReadFile(kResources / "presets.json");
    const std::regex row("\\[\\s*\"[^\"]*\",\\s*\"([^\"]+)\",\\s*\"([^\"]*)\",\\s*\"([^\"]*)\","
                         "\\s*\"([^\"]*)\",\\s*\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row);
         it != std::sregex_iterator(); ++it) {
        presets[(*it)[1].str()] = {(*it)[2].str(), (*it)[3].str(), (*it)[4].str(), (*it)[5].str()};
    }
    return presets;
}

// The showpiece's soundtrack as the current one for the lifetime of the object: the host's
// audio services answer from its analysis, as in the player playing that demo.
class TShowpieceSoundtrack {
public:
    TShowpieceSoundtrack()
        : soundtrack_(std::make_shared<TSoundtrack>(
              (testing_support::SourceDir() / "examples" / "showpiece" / "music.mp3").string(),
              "music.mp3")) {
        SetCurrentSoundtrack(soundtrack_);
    }
    ~TShowpieceSoundtrack() { SetCurrentSoundtrack(nullptr); }
    TShowpieceSoundtrack(const TShowpieceSoundtrack&) = delete;
    TShowpieceSoundtrack& operator=(const TShowpieceSoundtrack&) = delete;

    // Waits for the decoding and the analysis; null when they failed.
    const TAudioAnalysis* Analysis() const { return soundtrack_->Analysis(); }

private:
    std::shared_ptr<TSoundtrack> soundtrack_;
};

size_t Colours(const std::vector<unsigned char>& rgba, int width, int height, int stride) {
    std::set<uint32_t> colours;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgba[(static_cast<size_t>(y) * stride + x) * 4];
            colours.insert(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
    }
    return colours.size();
}

TEST_F(ShaderboxTest, EveryShaderOfTheKodiCollectionDrawsPicturesThatMove) {
    if (!fs::exists(kResources / "presets.json")) {
        GTEST_SKIP() << "kodi-visualization-shadertoy-data is not installed";
    }
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    HostState().Width = kWidth;
    HostState().Height = kHeight;
    HostState().RunKind = QUORIN_RUN_CAPTURE;
    const TShowpieceSoundtrack soundtrack;
    ASSERT_NE(soundtrack.Analysis(), nullptr) << "the showpiece's music.mp3 is not analysed";
    const auto presets = Presets();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kResources / "shaders")) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, ".frag.glsl") == 0 &&
            name.rfind("main_", 0) != 0) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 29u);
    std::ofstream table(testing_support::BuildDir() / "shadertoy-results.md");
    table << "| Shader | Channels | Builds | Colours at 1 / 5 / 10 s | Moves "
             "|\n|---|---|---|---|---|\n";
    int index = 0;
    for (const fs::path& file : files) {
        const std::string shader = file.filename().string();
        SCOPED_TRACE(shader);
        const std::string name = "s" + std::to_string(index++);
        std::vector<std::string> channels = {"audio", "", "", ""};
        const auto preset = presets.find(shader);
        if (preset != presets.end()) {
            channels = preset->second;
        }
        const auto reports = Reports([&] {
            Call("load", name + "," + file.string());
            for (int c = 0; c < 4; ++c) {
                const std::string& source = channels[static_cast<size_t>(c)];
                if (!source.empty()) {
                    Call("channel",
                         name + "," + std::to_string(c) + "," +
                             (source == "audio" ? source : (kResources / source).string()));
                }
            }
        });
        EXPECT_TRUE(reports.empty()) << reports.front();
        std::vector<std::vector<unsigned char>> frames;
        std::vector<size_t> colours;
        int frameIndex = 0;
        for (const double seconds : {1.0, 5.0, 10.0}) {
            Frame(frameIndex++, seconds * 1000);
            Call("draw", name);
            frames.push_back(Pixels());
            colours.push_back(Colours(frames.back(), kWidth, kHeight, 800));
            // Two are still by design, whatever the music: Game Boy's four shades, and bpm, which
            // follows the schedule of the song it was made for (iChannelTime) and is one colour
            // before 4.5 s of it.
            const size_t least = shader == "gameboy.frag.glsl"                ? 4
                                 : shader == "bpm.frag.glsl" && seconds < 4.5 ? 1
                                                                              : 50;
            EXPECT_GE(colours.back(), least) << "at " << seconds << " s";
        }
        if (shader == "2Dspectrum.frag.glsl" || shader == "fractalland.frag.glsl" ||
            shader == "cubescape.frag.glsl" || shader == "discotunnel.frag.glsl") {
            Save("kodi-" + file.stem().stem().string());
        }
        // Some wait for a moment of their song (beatingcircles beats from 8 s of it on).
        const bool moves = frames[0] != frames[1] || frames[1] != frames[2];
        EXPECT_TRUE(moves);
        std::string channelText;
        for (const std::string& c : channels) {
            channelText += (c.empty() ? "-" : c) + " ";
        }
        table << "| " << shader << " | " << channelText << "| " << (reports.empty() ? "yes" : "no")
              << " | " << colours[0] << " / " << colours[1] << " / " << colours[2] << " | "
              << (moves ? "yes" : "no") << " |\n";
    }
}

} // namespace
} // namespace shaderbox_test
