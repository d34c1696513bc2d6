// Whole captures by the player of a demo that post-processes the cube field and keeps a
// feedback buffer: one process, ranges and several processes give the same frames, because a
// range renders every frame before it when a plug-in said its pictures depend on them.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::ReadFile;

std::string FrameName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return name;
}

// A demo folder with the three plug-ins, the cube field's music and these start-up and layer
// lines (one layer, from 0 to 32 s).
void MakeDemo(const fs::path& demo, const std::vector<std::string>& startup,
              const std::vector<std::string>& scene) {
    fs::create_directories(demo / "plugins");
    fs::create_directories(demo / "data");
    for (const char* plugin : {"prismlawn", "stagehand", "shaderbox"}) {
        for (const char* ext : {".so", ".inf"}) {
            fs::copy_file(testing_support::BuildDir() / "plugins" / (std::string(plugin) + ext),
                          demo / "plugins" / (std::string(plugin) + ext));
        }
    }
    fs::copy_file(testing_support::BuildDir() / "examples" / "cubefield" / "music.mp3",
                  demo / "music.mp3");
    std::ostringstream text;
    text << "version2\n1\n" << startup.size() - 1 << "\n0\n";
    for (const std::string& line : startup) {
        text << line << "\n";
    }
    text << "\n\nplugins\\\n\nShaderbox Test\n0\nscene\n" << scene.size() - 1 << "\n0\n-1\n";
    for (const std::string& line : scene) {
        text << line << "\n";
    }
    text << "0\n5120\n2\ncubes\nprismlawn\nstage\nstagehand\nbox\nshaderbox\n";
    testing_support::WriteFile(demo / "demo.dmo", text.str());
}

ProcessResult RunPlayer(const fs::path& dir, std::vector<std::string> args,
                        std::vector<std::string> env = {}) {
    args.insert(args.begin(), QUORIN_PLAYER_PATH);
    env.insert(env.end(),
               {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"});
    return testing_support::RunProcess(args, dir, env, 300);
}

// The cube field turning, blurred, with a trail of the blurred frames fed back into a buffer
// and laid over it.
void MakeTrailDemo(const fs::path& demo) {
    MakeDemo(demo,
             {"stage clear 0.2,0.29,0.35", "box load blur,post:blur",
              "box load trail,data\\TRAIL.frag", "box target trail,trail",
              "box channel trail,0,buffer:trail", "box channel trail,1,frame",
              "box load show,data/show.frag", "box channel show,0,buffer:trail"},
             {"stage reset", "stage light 0,3,0", "stage camera -6,9,21,6.75,6.75,6.75",
              "stage color 1,0.62,0.25", "cubes draw 40", "box draw blur", "box draw trail",
              "box draw show"});
    testing_support::WriteFile(demo / "data" / "trail.frag",
                               "void mainImage(out vec4 f, in vec2 p) {\n"
                               "    vec2 uv = p / iResolution.xy;\n"
                               "    vec4 last = texture(iChannel0, uv + vec2(0.004, 0.0));\n"
                               "    f = mix(last * 0.97, texture(iChannel1, uv), 0.25);\n"
                               "}\n");
    testing_support::WriteFile(demo / "data" / "show.frag",
                               "void mainImage(out vec4 f, in vec2 p) {\n"
                               "    vec2 uv = p / iResolution.xy;\n"
                               "    f = vec4(texture(iChannel0, uv).rgb, 1.0);\n"
                               "}\n");
}

TEST(ShaderboxCapture, FeedbackGivesTheSameFramesWhateverTheRangesAndJobs) {
    if (!fs::exists(testing_support::BuildDir() / "examples" / "cubefield" / "music.mp3")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    testing_support::TempDir dir;
    MakeTrailDemo(dir / "trail");
    const auto capture = [&](const std::string& folder, std::vector<std::string> more) {
        std::vector<std::string> args = {"--capture", folder,       "--fps", "8",      "--start",
                                         "2",         "--duration", "1.5",   "--size", "160x120"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("trail");
        const ProcessResult result = RunPlayer(dir.Path(), args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err.find("shaderbox:"), std::string::npos) << result.err;
    };
    capture("whole", {"--jobs", "1"});
    ASSERT_TRUE(fs::exists(dir / "whole" / FrameName(11)));
    EXPECT_FALSE(ReadFile(dir / "whole" / FrameName(7)) == ReadFile(dir / "whole" / FrameName(8)));
    for (const char* range : {"0:3", "4:8", "9:11"}) {
        capture("ranges", {"--frames", range, "--jobs", "1"});
    }
    capture("jobs", {"--jobs", "3"});
    for (int i = 0; i < 12; ++i) {
        const std::string name = FrameName(i);
        EXPECT_TRUE(ReadFile(dir / "ranges" / name) == ReadFile(dir / "whole" / name)) << name;
        EXPECT_TRUE(ReadFile(dir / "jobs" / name) == ReadFile(dir / "whole" / name)) << name;
    }
}

// --check builds every shader the demo loads and tells an error at the shader's own line.
TEST(ShaderboxCapture, CheckTellsAShadersErrorAtItsLine) {
    if (!fs::exists(testing_support::BuildDir() / "examples" / "cubefield" / "music.mp3")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    testing_support::TempDir dir;
    MakeDemo(dir / "bad", {"box load good,post:crt", "box load bad,data/bad.frag"},
             {"box draw bad"});
    testing_support::WriteFile(dir / "bad" / "data" / "bad.frag",
                               "void mainImage(out vec4 f, in vec2 p) {\n"
                               "    f = vec4(1.0) * unknown;\n"
                               "}\n");
    const ProcessResult result = RunPlayer(dir.Path(), {"--check", "bad"});
    EXPECT_NE(result.exitCode, 0);
    const std::string all = result.out + result.err;
    EXPECT_NE(all.find("demo.dmo:6: shaderbox: data/bad.frag:2:"), std::string::npos) << all;
    EXPECT_EQ(all.find("crt"), std::string::npos) << all;
}

// A shader that never finishes its frame: the player names it, with the line that drew it, and
// ends instead of hanging.
TEST(ShaderboxCapture, AShaderThatNeverFinishesIsNamedAndTheRunEnds) {
    if (!fs::exists(testing_support::BuildDir() / "examples" / "cubefield" / "music.mp3")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    testing_support::TempDir dir;
    MakeDemo(dir / "loop", {"box load loop,data/loop.frag"}, {"box draw loop"});
    testing_support::WriteFile(dir / "loop" / "data" / "loop.frag",
                               "void mainImage(out vec4 f, in vec2 p) {\n"
                               "    f = vec4(1.0);\n"
                               "    while (f.x > 0.0) { f.x += 1.0; }\n"
                               "}\n");
    const ProcessResult result =
        RunPlayer(dir.Path(), {"--capture", "frames", "--fps", "8", "--start", "1", "loop"},
                  {"QUORIN_FRAME_TIMEOUT=2"});
    EXPECT_EQ(result.exitCode, 70) << result.err;
    EXPECT_NE(result.err.find("demo.dmo:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("shaderbox: data/loop.frag (draw loop)"), std::string::npos)
        << result.err;
}

} // namespace
