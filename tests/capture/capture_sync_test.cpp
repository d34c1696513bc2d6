// Sync tracks in runs of the real player with SDL's offscreen driver: a capture reads them from
// the demo's files and its frames follow them, the same with one process and four; --check
// tells the tempo and the tracks, and what names no track.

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

// c.r rises from 0 at row 0 to 1 at row 16 (1 s at 120 BPM, 8 rows a beat) and stays; c.g is
// 0 before row 8 and 0.5 from it on; c.b has no keys; unused has keys no line reads.
constexpr char kSync[] = R"(<sync rows="64"><tracks>
<track name="c.r"><key row="0" value="0" interpolation="1"/><key row="16" value="1" interpolation="0"/></track>
<track name="c.g"><key row="8" value="0.5" interpolation="0"/><key row="0" value="0" interpolation="0"/></track>
<track name="c.b"/>
<track name="unused"><key row="0" value="3" interpolation="0"/></track>
</tracks></sync>
)";

class CaptureSyncTest : public ::testing::Test {
protected:
    ProcessResult Run(std::vector<std::string> args) {
        std::vector<std::string> argv = {QUORIN_PLAYER_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(
            argv, dir_.Path(),
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"}, 300);
    }

    // The cube field example's plug-ins and music in "demo", with one layer of these lines
    // over the whole timeline, an Exit at 32 s, and kSync; false when it is not staged.
    bool MakeDemo(const std::vector<std::string>& lines) {
        const fs::path example = testing_support::BuildDir() / "examples" / "cubefield";
        if (!fs::exists(example / "demo.dmo")) {
            return false;
        }
        fs::remove_all(dir_ / "demo");
        fs::copy(example, dir_ / "demo", fs::copy_options::recursive);
        std::string project = "version2\n1\n0\n0\nTempo 120,8\n\n\nplugins\\\n\nSync\n1\nfield\n" +
                              std::to_string(lines.size() - 1) + "\n0\n-1\n";
        for (const std::string& line : lines) {
            project += line + "\n";
        }
        project +=
            "0\n5120\nend\n0\n0\n-1\nExit\n5120\n5200\n1\ncubes\nprismlawn\nstage\nstagehand\n";
        testing_support::WriteFile(dir_ / "demo" / "demo.dmo", project);
        testing_support::WriteFile(dir_ / "demo" / "sync.rocket", kSync);
        return true;
    }

    TempDir dir_;
};

TEST_F(CaptureSyncTest, FramesFollowTheTracksTheSameInOneProcessAndInFour) {
    // The fade's colour, fully opaque, is drawn over the frame it is set in.
    if (!MakeDemo({"stage fade $c.r,$c.g,$c.b,1,1,0,1000"})) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    const std::vector<std::string> common = {"--no-video", "--fps",      "4",  "--size",
                                             "32x24",      "--duration", "1.5"};
    for (const char* jobs : {"1", "4"}) {
        std::vector<std::string> args = {"--capture", std::string("jobs") + jobs, "--jobs", jobs};
        args.insert(args.end(), common.begin(), common.end());
        args.push_back("demo");
        const ProcessResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // Frames at 0.5, 0.75, 1 and 1.25 s: rows 8, 12, 16 and 20.
    struct Case {
        const char* frame;
        std::array<int, 3> rgb;
    } cases[] = {{"frame_000002.png", {128, 128, 0}},
                 {"frame_000003.png", {191, 128, 0}},
                 {"frame_000004.png", {255, 128, 0}},
                 {"frame_000005.png", {255, 128, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const Picture picture = ReadPng(dir_ / "jobs1" / c.frame);
        EXPECT_GT(testing_support::ShareOf(picture, c.rgb, 2), 0.99);
        EXPECT_TRUE(ReadFile(dir_ / "jobs1" / c.frame) == ReadFile(dir_ / "jobs4" / c.frame));
    }
}

TEST_F(CaptureSyncTest, TheCheckTellsTheTempoAndTheTracks) {
    if (!MakeDemo({"stage fade $c.r,$c.g,$c.b,1,1,0,1000", "stage clear $c.x,0,0"})) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    const ProcessResult result = Run({"--check", "demo"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // Told by the player, and by the plug-in that got the text as written.
    EXPECT_EQ(result.err.rfind("quorin: demo.dmo:17: '$c.x' names no track (sync.rocket has no "
                               "such track): the text is passed on as written\n",
                               0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find("\"$c.x\" is not a number"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("\ndemo.dmo: tempo 120 BPM, 8 rows a beat (Tempo, line 5); 4 tracks "
                              "from sync.rocket: c.r (2 keys), c.g (2 keys), c.b (0 keys), unused "
                              "(1 key); used by no line or plug-in: unused\n"),
              std::string::npos)
        << result.out;
}

} // namespace
