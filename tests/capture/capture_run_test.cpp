// Whole captures by QuorinPlayerSmall, how they divide: ranges, several processes and the farm
// script give the very files one capture gives, and end where the demo ends; processes find
// plug-ins where a relative search path says; --size renders that many pixels of the same scene.
// No display: SDL's offscreen driver.
//
// The cube field is the demo to compare frames on: its picture moves with every frame. Drawn
// with prismlawn's `draw`, its lattice also turns by the speed that the frame before set, so a
// range only matches when the frame before it was rendered too. Small pictures keep it quick.

#include "tests/capture/capture_run_fixture.h"
#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::OnPath;
using testing_support::Picture;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ReadPng;

TEST_F(CaptureRunTest, RangesJobsAndTheFarmGiveTheFilesOfOneCapture) {
    if (!MakeTurningCubeField()) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    // 12 frames at 4 a second from 4 s on, inside the lattice, turning from the second frame on.
    const std::vector<std::string> common = {"--fps",      "4", "--start", "4",
                                             "--duration", "3", "--size",  "160x120"};
    const auto capture = [&](const std::string& folder, std::vector<std::string> more) {
        std::vector<std::string> args = {"--capture", folder};
        args.insert(args.end(), common.begin(), common.end());
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("turning");
        const ProcessResult result = Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result;
    };
    capture("whole", {"--jobs", "1"});
    ASSERT_EQ(FramesIn(dir_ / "whole").size(), 12u);
    EXPECT_FALSE(ReadFile(dir_ / "whole" / Frame(5)) == ReadFile(dir_ / "whole" / Frame(6)));

    // Ranges captured apart into one folder; the last one reaches past the end.
    for (const char* range : {"0:4", "5:8", "9:20"}) {
        capture("ranges", {"--frames", range, "--jobs", "1"});
    }
    ExpectSameFrames(dir_ / "ranges", dir_ / "whole");

    const ProcessResult jobs = capture("jobs", {"--jobs", "3"});
    ExpectSameFrames(dir_ / "jobs", dir_ / "whole");
    if (OnPath("ffprobe")) {
        EXPECT_EQ(FilesIn(dir_ / "ranges").size(), 12u + 3u); // a silent part each
        EXPECT_EQ(Streams(dir_ / "ranges" / "part_000005-000008.mp4"), "video,4\n");
        // One video of the parts joined, with the music: nothing of the parts is left.
        EXPECT_EQ(FilesIn(dir_ / "jobs").size(), 12u + 1u);
        const std::string streams = Streams(dir_ / "jobs" / "demo.mp4");
        EXPECT_NE(streams.find("video,12"), std::string::npos) << streams;
        EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
    }

    if (!OnPath("parallel")) {
        GTEST_SKIP() << "GNU parallel is not installed: the farm is not tried";
    }
    std::vector<std::string> farm = {
        "bash",      (testing_support::SourceDir() / "tools" / "capture-farm").string(),
        "--player",  QUORIN_PLAYER_PATH,
        "--ranges",  "3",
        "--capture", "farm"};
    farm.insert(farm.end(), common.begin(), common.end());
    farm.push_back("turning");
    const ProcessResult result = testing_support::RunProcess(
        farm, dir_.Path(), {"SDL_VIDEODRIVER=offscreen", "QUORIN_MESSAGES=stderr"}, 300);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ExpectSameFrames(dir_ / "farm", dir_ / "whole");
    if (OnPath("ffmpeg")) {
        EXPECT_TRUE(fs::exists(dir_ / "farm" / "demo.mp4")) << result.err;
    }
}

TEST_F(CaptureRunTest, SeveralProcessesEndWhereTheDemoEnds) {
    // 10 frames a second; the music (3.1 s) gives the length, 31 frames, split three ways. The
    // demo's Exit ends it sooner: the ranges after the end must leave nothing behind. (One
    // process ending at an Exit: options_run_test.)
    struct Case {
        const char* what;
        int exitFrom; // ticks of the Exit layer's block (160 a second)
        int exitTo;
        std::string dataStack;
        size_t frames;
    };
    const Case cases[] = {
        // Exit from 1 s on: the frame that runs it, and one more.
        {"exit from 1 s", 160, 100000, "", 12},
        // The Exit only runs from 1 s to 1.125 s: no later range sees it.
        {"short exit block", 160, 180, "", 12},
        // Exit among the start-up lines: the first frame is the only one.
        {"exit at the start", 0, 0, "Exit", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeRecorderDemo({{"draws", 0, 100000, "rec draw x"},
                          {"stop", c.exitFrom, c.exitTo, c.dataStack.empty() ? "Exit" : "rec x"}},
                         c.dataStack);
        if (IsSkipped()) {
            return;
        }
        fs::remove_all(dir_ / "three");
        const ProcessResult three =
            Run({"--capture", "three", "--fps", "10", "--jobs", "3", "demo"});
        ASSERT_EQ(three.exitCode, 0) << three.err;
        // What one process writes: frames 0 to the last, nothing past it.
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.frames; ++i) {
            expected.push_back(Frame(static_cast<int>(i)));
        }
        EXPECT_EQ(FramesIn(dir_ / "three"), expected);
        EXPECT_NE(three.err.find(std::to_string(c.frames) + (c.frames == 1 ? " frame" : " frames") +
                                 " in"),
                  std::string::npos)
            << three.err;
        if (OnPath("ffprobe")) {
            const std::string streams = Streams(dir_ / "three" / "demo.mp4");
            EXPECT_NE(streams.find("video," + std::to_string(c.frames) + "\n"), std::string::npos)
                << streams;
        }
    }
}

// The processors this test may run on, in order.
std::vector<int> ProcessorsOfThisTest() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (CPU_ISSET(i, &set)) {
                processors.push_back(i);
            }
        }
    }
    return processors;
}

TEST_F(CaptureRunTest, WithoutJobsAsManyProcessesAsTheCaptureHasProcessors) {
    // A capture held to some processors (taskset here, a batch system's CPU set elsewhere)
    // shares itself among those, not among all the machine has: one processor, one process.
    const std::vector<int> processors = ProcessorsOfThisTest();
    if (processors.size() < 2 || !OnPath("taskset")) {
        GTEST_SKIP() << "needs two processors and taskset";
    }
    MakeRecorderDemo({{"draws", 0, 100000, "rec draw x"}}, "");
    if (IsSkipped()) {
        return;
    }
    struct Case {
        std::string processors;
        const char* progress; // what the progress line says, or nullptr: one process, no line
    };
    const Case cases[] = {
        {std::to_string(processors[0]), nullptr},
        {std::to_string(processors[0]) + "," + std::to_string(processors[1]),
         "captured by 2 processes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processors);
        fs::remove_all(dir_ / "held");
        const ProcessResult run = Run({"--capture", "held", "--fps", "10", "--no-video", "demo"},
                                      {"taskset", "-c", c.processors});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FramesIn(dir_ / "held").size(), 31u); // the music's 3.1 s
        if (c.progress == nullptr) {
            EXPECT_EQ(run.err.find("processes"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find(c.progress), std::string::npos) << run.err;
        }
    }
}

// The mean difference, per channel of a pixel, between `small` and the middle of `large` (the
// part of it with small's aspect) sampled down to small's size.
double DifferenceFromTheMiddle(const Picture& small, const Picture& large) {
    const double scale = static_cast<double>(large.height) / small.height;
    const double left = (large.width - small.width * scale) / 2.0;
    double sum = 0.0;
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            const int lx = static_cast<int>(left + (x + 0.5) * scale);
            const int ly = static_cast<int>((y + 0.5) * scale);
            for (int k = 0; k < 3; ++k) {
                sum += std::abs(small.rgb[(static_cast<size_t>(y) * small.width + x) * 3 + k] -
                                large.rgb[(static_cast<size_t>(ly) * large.width + lx) * 3 + k]);
            }
        }
    }
    return sum / (3.0 * small.width * small.height);
}

TEST_F(CaptureRunTest, ProcessesFindPlugInsWhereARelativeSearchPathSays) {
    // The processes start in the demo's folder; "shared" is a folder beside it, where the
    // player was started.
    MakeRecorderDemo({{"draws", 0, 100000, "rec draw x"}});
    if (IsSkipped()) {
        return;
    }
    fs::create_directory(dir_ / "shared");
    for (const char* file : {"recorder.so", "recorder.inf"}) {
        fs::rename(dir_ / "demo" / "plugins" / file, dir_ / "shared" / file);
    }
    const ProcessResult result =
        Run({"--capture", "out", "--fps", "10", "--duration", "1", "--jobs", "2", "demo"},
            {"env", "QUORIN_PLUGIN_PATH=shared"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FramesIn(dir_ / "out").size(), 10u);
    EXPECT_NE(result.err.find("using " + (dir_ / "shared" / "recorder.so").string() +
                              " from QUORIN_PLUGIN_PATH"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("cannot"), std::string::npos) << result.err;
}

TEST_F(CaptureRunTest, SizeRendersThatManyPixelsOfTheSameScene) {
    if (!fs::exists(fs::path(CubeField()) / "demo.dmo")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    // One frame at 6 s and one at 12 s (inside the lattice, then further along the dive).
    for (const auto& [folder, size, start] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"plain", "", "6"}, {"wide", "1920x1080", "6"}, {"later", "1920x1080", "12"}}) {
        std::vector<std::string> args = {"--capture", folder,    "--fps", "4",         "--duration",
                                         "0.25",      "--start", start,   "--no-video"};
        if (!size.empty()) {
            args.insert(args.end(), {"--size", size});
        }
        args.push_back(CubeField());
        const ProcessResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const Picture plain = ReadPng(dir_ / "plain" / Frame(0));
    const Picture wide = ReadPng(dir_ / "wide" / Frame(0));
    const Picture later = ReadPng(dir_ / "later" / Frame(0));
    ASSERT_EQ(plain.width, 800);
    ASSERT_EQ(plain.height, 600);
    ASSERT_EQ(wide.width, 1920);
    ASSERT_EQ(wide.height, 1080);
    // The same vertical field of view: the middle of the wide picture is the plain one, larger.
    const double same = DifferenceFromTheMiddle(plain, wide);
    const double other = DifferenceFromTheMiddle(plain, later);
    EXPECT_LT(same, 6.0);
    EXPECT_GT(other, 3.0 * same) << "the two moments look alike: the comparison proves nothing";
}

TEST_F(CaptureRunTest, AnOddSizeMakesFramesOfThatSizeAndAVideo) {
    if (!fs::exists(fs::path(CubeField()) / "demo.dmo")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    const ProcessResult result = Run({"--capture", "odd", "--fps", "4", "--duration", "0.5",
                                      "--size", "161x121", "--jobs", "1", CubeField()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Picture frame = ReadPng(dir_ / "odd" / Frame(1));
    EXPECT_EQ(frame.width, 161);
    EXPECT_EQ(frame.height, 121);
    if (OnPath("ffprobe")) {
        EXPECT_NE(Streams(dir_ / "odd" / "demo.mp4").find("video,2"), std::string::npos);
    }
}

} // namespace
