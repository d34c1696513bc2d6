// How captured frames look, by QuorinPlayerSmall with SDL's offscreen driver: multisampled
// edges (--msaa), the same in every process of a shared capture.

#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::Picture;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ReadPng;
using testing_support::TempDir;

class CaptureLookTest : public ::testing::Test {
protected:
    ProcessResult Run(std::vector<std::string> args) {
        std::vector<std::string> argv = {QUORIN_PLAYER_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(
            argv, dir_.Path(),
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"}, 300);
    }

    // The cube field's plug-ins in "demo", with a project of these layer lines (one layer
    // covering the whole timeline) and the cube field's music; false when it is not staged.
    bool MakeDemo(const std::vector<std::string>& lines) {
        const fs::path example = testing_support::BuildDir() / "examples" / "cubefield";
        if (!fs::exists(example / "demo.dmo")) {
            return false;
        }
        fs::remove_all(dir_ / "demo");
        fs::copy(example, dir_ / "demo", fs::copy_options::recursive);
        std::string project = "version2\n1\n-1\n0\n\n\nplugins\\\n\nLook\n0\nfield\n" +
                              std::to_string(lines.size() - 1) + "\n0\n-1\n";
        for (const std::string& line : lines) {
            project += line + "\n";
        }
        project += "0\n5120\n1\ncubes\nprismlawn\nstage\nstagehand\n";
        testing_support::WriteFile(dir_ / "demo" / "demo.dmo", project);
        return true;
    }

    TempDir dir_;
};

// White cubes on black, their fog white too: without multisampling every pixel is one of the
// two; with it the slanted edges take shades between. The processes of a shared capture draw
// the same frames as one.
TEST_F(CaptureLookTest, MultisampledEdgesHaveShadesAndEveryProcessDrawsTheSame) {
    if (!MakeDemo({"stage clear 0,0,0", "stage reset", "stage fog 1,1,1", "stage rotate 20,0,0,1",
                   "cubes draw2 0"})) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    const std::vector<std::string> common = {"--fps",  "4",       "--start",    "1",
                                             "--size", "160x120", "--duration", "1"};
    struct Case {
        const char* folder;
        std::vector<std::string> more;
        bool smooth;
    };
    const Case cases[] = {
        {"none", {"--msaa", "0", "--jobs", "1"}, false},
        {"default", {"--jobs", "1"}, true},
        {"eight", {"--msaa", "8", "--jobs", "1"}, true},
        {"shared", {"--jobs", "2"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = {"--capture", c.folder, "--no-video"};
        args.insert(args.end(), common.begin(), common.end());
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.push_back("demo");
        const ProcessResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Picture frame = ReadPng(dir_ / c.folder / "frame_000002.png");
        ASSERT_GT(frame.width, 0);
        const size_t colours = testing_support::DistinctColours(frame);
        if (c.smooth) {
            EXPECT_GT(colours, 2u);
        } else {
            EXPECT_EQ(colours, 2u);
        }
    }
    for (const char* frame :
         {"frame_000000.png", "frame_000001.png", "frame_000002.png", "frame_000003.png"}) {
        EXPECT_TRUE(ReadFile(dir_ / "shared" / frame) == ReadFile(dir_ / "default" / frame))
            << frame;
    }
    EXPECT_FALSE(ReadFile(dir_ / "none" / "frame_000002.png") ==
                 ReadFile(dir_ / "default" / "frame_000002.png"));
}

} // namespace
