// The example demos as a viewer gets them. Each is a complete folder; its timeline ends by
// itself at 30 s; and a capture at one frame a second, made by the real player, looks like a
// demo: after the first second every frame has hundreds of colours (shading and fog, not a few
// flat ones), none is mostly pure white, the cube field's frames show its fog colour around the
// lattice, and the player has nothing to say about any command line.
#include "player/core/demo.h"
#include "tests/support/gl_context.h"
#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::DistinctColours;
using testing_support::Picture;
using testing_support::ReadPng;
using testing_support::ShareOf;

constexpr int kEndMs = 30000; // both examples ask to end here

fs::path Example(const std::string& name) {
    return BuildDir() / "examples" / name;
}

testing_support::GLContext& SharedGL() {
    static auto* gl = new testing_support::GLContext();
    return *gl;
}

struct ExampleCase {
    const char* name;
    std::vector<const char*> files;
};

void PrintTo(const ExampleCase& c, std::ostream* os) {
    *os << c.name;
}

class ExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleTest, IsStagedWithItsPlugins) {
    const fs::path folder = Example(GetParam().name);
    for (const char* file : GetParam().files) {
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    }
    EXPECT_LT(fs::file_size(folder / "music.mp3"), 1u << 20);
}

// The demo loaded and run by the demo object as the player would, with the clock given.
TEST_P(ExampleTest, EndsByItselfAtThirtySeconds) {
    QUORIN_REQUIRE_GL(SharedGL());
    testing_support::TempDir restore; // puts the working directory back afterwards
    restore.Chdir();
    fs::current_path(Example(GetParam().name));
    TDemo demo;
    demo.LoadProject("demo.dmo");
    for (const int ms : {1000, 15000, 29875, kEndMs}) {
        demo.SetPosition(20 * (ms / 125));
        demo.Instances->SetTime(ms);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        demo.RunAllLayers();
        EXPECT_EQ(demo.ExitRequested, ms == kEndMs) << ms << " ms";
    }
    // What the demo left on, for the tests that share the context.
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
}

#ifdef QUORIN_PLAYER_PATH
TEST_P(ExampleTest, CaptureLooksLikeADemo) {
    const ExampleCase& c = GetParam();
    testing_support::TempDir dir;
    // Frames at 0, 1, ... 29 s: the 30 seconds a viewer sees before the demo ends.
    const testing_support::ProcessResult run = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--capture", (dir / "frames").string(), "--fps", "1", "--duration",
         "30", Example(c.name).string()},
        dir.Path(),
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"}, 600);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Every command line was understood: stagehand and the player tell of any they are not.
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        EXPECT_NE(line.rfind("quorin:", 0), 0u) << line;
    }

    const std::array<int, 3> fog = {51, 74, 89}; // (0.2, 0.29, 0.35) in bytes
    const bool cubeField = std::string(c.name) == "cubefield";
    for (int second = 1; second < kEndMs / 1000; ++second) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", second);
        const Picture frame = ReadPng(dir / "frames" / name);
        ASSERT_EQ(frame.width, 800) << name;
        ASSERT_EQ(frame.height, 600) << name;
        const size_t colours = DistinctColours(frame);
        const double white = ShareOf(frame, {255, 255, 255}, 0);
        EXPECT_GE(colours, 200u) << "frame at " << second << " s: flat colours";
        EXPECT_LE(white, 1.0 / 3) << "frame at " << second << " s: mostly pure white";
        if (cubeField) {
            EXPECT_GE(ShareOf(frame, fog, 1), 0.01) << "frame at " << second << " s: no fog colour";
        }
        RecordProperty("colours_" + std::to_string(second), static_cast<int>(colours));
    }
}

// The same frames from either form of the project: the staged folder plays the demo.dmo the
// build wrote from demo.toml; a copy without it plays demo.toml itself.
TEST_P(ExampleTest, CapturesTheSameFramesFromDemoTomlAsFromDemoDmo) {
    const ExampleCase& c = GetParam();
    testing_support::TempDir dir;
    for (const char* form : {"dmo", "toml"}) {
        fs::copy(Example(c.name), dir / form, fs::copy_options::recursive);
        fs::remove(dir / form / (std::string(form) == "dmo" ? "demo.toml" : "demo.dmo"));
        const testing_support::ProcessResult run = testing_support::RunProcess(
            {QUORIN_PLAYER_PATH, "--capture", (dir / (std::string(form) + "-frames")).string(),
             "--fps", "1", "--duration", "30", "--no-video", (dir / form).string()},
            dir.Path(),
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"}, 600);
        ASSERT_EQ(run.exitCode, 0) << form << ": " << run.err;
    }
    for (int second = 0; second < kEndMs / 1000; ++second) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", second);
        const Picture fromDmo = ReadPng(dir / "dmo-frames" / name);
        const Picture fromToml = ReadPng(dir / "toml-frames" / name);
        ASSERT_EQ(fromDmo.width, 800) << name;
        EXPECT_TRUE(fromDmo.rgb == fromToml.rgb) << name;
    }
}

// The player's look over the demo, with its plug-ins started and its models loaded, finds
// nothing to say, and sees the end at 30 s.
TEST_P(ExampleTest, PassesTheCheckClean) {
    testing_support::TempDir dir;
    const testing_support::ProcessResult run = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--check", Example(GetParam().name).string()}, dir.Path(), {}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("; it ends at 30 s (Exit in layer 'end', line "), std::string::npos)
        << run.out;
}

// What a plug-in says while the check loads the demo counts as a warning: the showcase without
// its crate's texture.
TEST(ExampleCheck, APluginsMessageMakesTheCheckWarn) {
    testing_support::TempDir dir;
    fs::copy(Example("showcase"), dir / "showcase", fs::copy_options::recursive);
    fs::remove(dir / "showcase" / "data" / "crate.bmp");
    const testing_support::ProcessResult run = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--check", "showcase"}, dir.Path(), {}, 120);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("crate.bmp"), std::string::npos) << run.err;
}

// The check describes every model the demo loads on standard output (objects, faces, box and
// centre), which is no warning.
TEST(ExampleCheck, TheCheckTellsEachModelsBox) {
    const testing_support::ProcessResult run =
        testing_support::RunProcess({QUORIN_PLAYER_PATH, "--check", Example("showcase").string()},
                                    Example("showcase"), {}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* model : {"floor", "crate", "orb", "gem"}) {
        const std::string line = "meshvault: loadModel data\\" + std::string(model) + ".3ds: ";
        const size_t at = run.out.find(line);
        ASSERT_NE(at, std::string::npos) << run.out;
        const std::string rest = run.out.substr(at, run.out.find('\n', at) - at);
        EXPECT_NE(rest.find("; box x "), std::string::npos) << rest;
        EXPECT_NE(rest.find("), centre ("), std::string::npos) << rest;
    }
}

// A model that cannot be loaded is told as a mistake, and gets no line saying what it holds.
TEST(ExampleCheck, AModelThatDidNotLoadIsNotDescribed) {
    testing_support::TempDir dir;
    fs::copy(Example("showcase"), dir / "showcase", fs::copy_options::recursive);
    fs::remove(dir / "showcase" / "data" / "gem.3ds");
    const testing_support::ProcessResult run = testing_support::RunProcess(
        {QUORIN_PLAYER_PATH, "--check", "showcase"}, dir.Path(), {}, 120);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("gem.3ds"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("loadModel data\\gem.3ds"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("loadModel data\\orb.3ds: "), std::string::npos) << run.out;
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleTest,
    ::testing::Values(
        ExampleCase{"cubefield",
                    {"demo.dmo", "demo.toml", "music.mp3", "plugins/prismlawn.so",
                     "plugins/prismlawn.inf", "plugins/stagehand.so", "plugins/stagehand.inf"}},
        ExampleCase{"showcase",
                    {"demo.dmo", "demo.toml", "music.mp3", "plugins/prismlawn.so",
                     "plugins/prismlawn.inf", "plugins/meshvault.so", "plugins/meshvault.inf",
                     "plugins/stagehand.so", "plugins/stagehand.inf", "data/floor.3ds",
                     "data/floor.tga", "data/crate.3ds", "data/crate.bmp", "data/orb.3ds",
                     "data/orb.jpg", "data/gem.3ds"}}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

} // namespace
