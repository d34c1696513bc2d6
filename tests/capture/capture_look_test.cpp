// How captured frames look, by QuorinPlayerSmall with SDL's offscreen driver: multisampled
// edges (--msaa), the same in every process of a shared capture.

#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
    // With `exitFromTick` 0 or more, a second layer runs Exit from that tick on.
    bool MakeDemo(const std::vector<std::string>& lines, int exitFromTick = -1) {
        const fs::path example = testing_support::BuildDir() / "examples" / "cubefield";
        if (!fs::exists(example / "demo.dmo")) {
            return false;
        }
        fs::remove_all(dir_ / "demo");
        fs::copy(example, dir_ / "demo", fs::copy_options::recursive);
        std::string project = "version2\n1\n-1\n0\n\n\nplugins\\\n\nLook\n" +
                              std::string(exitFromTick >= 0 ? "1" : "0") + "\nfield\n" +
                              std::to_string(lines.size() - 1) + "\n0\n-1\n";
        for (const std::string& line : lines) {
            project += line + "\n";
        }
        project += "0\n5120\n";
        if (exitFromTick >= 0) {
            project += "end\n0\n0\n-1\nExit\n" + std::to_string(exitFromTick) + "\n5120\n";
        }
        project += "1\ncubes\nprismlawn\nstage\nstagehand\n";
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

// Small frictions of authoring, each on the real player: a byte-order mark an editor put
// before demo.dmo or a method list is skipped with one note, and the file plays as without
// it; a shared capture counts its progress to the frame it ends on (the Exit), not to the end
// of the music.
TEST_F(CaptureLookTest, AuthoringPapercuts) {
    const std::vector<std::string> field = {"stage reset", "stage color 1,0.62,0.25",
                                            "cubes draw2 0"};
    const std::vector<std::string> common = {"--no-video", "--fps", "4",          "--start", "1",
                                             "--size",     "80x60", "--duration", "1"};
    if (!MakeDemo(field)) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    std::vector<std::string> args = {"--capture", "plain", "--jobs", "1"};
    args.insert(args.end(), common.begin(), common.end());
    args.push_back("demo");
    ASSERT_EQ(Run(args).exitCode, 0);

    const auto prepend = [this](const char* file, const std::string& bytes) {
        const fs::path path = dir_ / "demo" / file;
        testing_support::WriteFile(path, bytes + ReadFile(path));
    };
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> args;
        std::function<void(const ProcessResult&)> check;
    };
    const auto samePicturesAndOneNote = [this](const char* file) {
        return [this, file](const ProcessResult& result) {
            const std::string note = std::string("quorin: ") + file +
                                     " starts with a UTF-8 byte-order mark (bytes EF BB BF), "
                                     "which is skipped\n";
            const size_t at = result.err.find(note);
            EXPECT_NE(at, std::string::npos) << result.err;
            EXPECT_EQ(result.err.find(note, at + 1), std::string::npos) << "told once";
            for (int i = 0; i < 4; ++i) {
                const std::string frame = "frame_00000" + std::to_string(i) + ".png";
                EXPECT_TRUE(ReadFile(dir_ / "case" / frame) == ReadFile(dir_ / "plain" / frame))
                    << frame;
            }
        };
    };
    const Case cases[] = {
        {"a byte-order mark before demo.dmo",
         [&] { prepend("demo.dmo", mark); },
         {"--jobs", "1"},
         samePicturesAndOneNote("demo.dmo")},
        {"a byte-order mark before a method list",
         [&] { prepend("plugins/stagehand.inf", mark); },
         {"--jobs", "2"},
         samePicturesAndOneNote("plugins/stagehand.inf")},
        {"--jobs counts to the Exit",
         [&] { MakeDemo(field, 200); }, // Exit from 1.25 s: frames 0 to 2 (1 s to 1.5 s)
         {"--jobs", "3", "--duration", "3"},
         [this](const ProcessResult& result) {
             EXPECT_TRUE(fs::exists(dir_ / "case" / "frame_000002.png"));
             EXPECT_FALSE(fs::exists(dir_ / "case" / "frame_000003.png"));
             // The last progress line, once every process has ended.
             const size_t line =
                 result.err.rfind("QuorinPlayerSmall: ", result.err.rfind("frames captured by"));
             ASSERT_NE(line, std::string::npos) << result.err;
             EXPECT_EQ(result.err.substr(line, 56),
                       "QuorinPlayerSmall: 3 of 3 frames captured by 3 processes")
                 << result.err;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDemo(field);
        c.prepare();
        fs::remove_all(dir_ / "case");
        std::vector<std::string> caseArgs = {"--capture", "case"};
        caseArgs.insert(caseArgs.end(), common.begin(), common.end());
        caseArgs.insert(caseArgs.end(), c.args.begin(), c.args.end());
        caseArgs.push_back("demo");
        const ProcessResult result = Run(caseArgs);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        c.check(result);
    }
}

} // namespace
