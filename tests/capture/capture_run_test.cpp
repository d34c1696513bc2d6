// Whole captures by QuorinPlayerSmall: ranges, several processes and the farm script give the
// very files one capture gives; --size renders that many pixels of the same scene; a full disk
// or a folder that cannot be written ends with 74 and leaves no frame that was not reported; a
// used folder loses only the capture's own files; music that cannot be played gives a silent
// video. No display: SDL's offscreen driver.
//
// The cube field is the demo to compare frames on: its picture moves with every frame. Drawn
// with prismlawn's `draw`, its lattice also turns by the speed that the frame before set, so a
// range only matches when the frame before it was rendered too. Small pictures keep it quick.

#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::OnPath;
using testing_support::Picture;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ReadPng;
using testing_support::TempDir;

constexpr int kWriteFailed = 74;

// The files of `folder`, but for the list and the lock the captures keep there.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".quorin-capture" && name != ".quorin-capture.lock") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FramesIn(const fs::path& folder) {
    std::vector<std::string> frames;
    for (const std::string& name : FilesIn(folder)) {
        if (name.rfind("frame_", 0) == 0) {
            frames.push_back(name);
        }
    }
    return frames;
}

std::string Frame(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return name;
}

// The frames of `folder` (names and bytes) are those of `expected`.
void ExpectSameFrames(const fs::path& folder, const fs::path& expected) {
    const std::vector<std::string> names = FramesIn(expected);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(FramesIn(folder), names);
    for (const std::string& name : names) {
        EXPECT_TRUE(ReadFile(folder / name) == ReadFile(expected / name)) << name;
    }
}

// "video,12" and "audio,..." lines of the streams in an MP4, or "" without ffprobe.
std::string Streams(const fs::path& video) {
    const ProcessResult probe = testing_support::RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,nb_read_frames", "-of", "csv=p=0", video.string()},
        video.parent_path());
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    return probe.out;
}

class CaptureRunTest : public ::testing::Test {
protected:
    ProcessResult Run(std::vector<std::string> args, const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> argv = prefix;
        argv.push_back(QUORIN_PLAYER_PATH);
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(
            argv, dir_.Path(),
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"}, 300);
    }

    static std::string CubeField() {
        return (testing_support::BuildDir() / "examples" / "cubefield").string();
    }

    // The cube field with its lattice turning (`draw 200`: a degree every 200 ms of the clock,
    // at the speed the previous frame's call gave), as "turning"; false when it is not staged.
    bool MakeTurningCubeField() {
        if (!fs::exists(fs::path(CubeField()) / "demo.dmo")) {
            return false;
        }
        fs::copy(CubeField(), dir_ / "turning", fs::copy_options::recursive);
        std::string project = ReadFile(dir_ / "turning" / "demo.dmo");
        const size_t at = project.find("cubes draw2 0");
        EXPECT_NE(at, std::string::npos);
        project.replace(at, 13, "cubes draw 200");
        testing_support::WriteFile(dir_ / "turning" / "demo.dmo", project);
        return at != std::string::npos;
    }

    // A demo folder "demo" with an instance of the recording plug-in and these layers (name,
    // first and last tick, one content line each), and the 3.1-second music fixture.
    void MakeRecorderDemo(const std::vector<std::tuple<std::string, int, int, std::string>>& layers,
                          const std::string& dataStack = "") {
        const fs::path recorder = testing_support::BuildDir() / "tests" / "plugins" / "recorder.so";
        if (!fs::exists(recorder)) {
            GTEST_SKIP() << "the recording plug-in is not built";
        }
        const fs::path demo = dir_ / "demo";
        fs::remove_all(demo);
        fs::create_directories(demo / "plugins");
        fs::copy_file(recorder, demo / "plugins" / "recorder.so");
        fs::copy_file(fs::path(recorder).replace_extension(".inf"),
                      demo / "plugins" / "recorder.inf");
        fs::copy_file(fs::path(QUORIN_CAPTURE_FIXTURES) / "quiet_then_loud.mp3",
                      demo / "music.mp3");
        std::ostringstream text;
        text << "version2\n1\n" << (dataStack.empty() ? -1 : 0) << "\n0\n";
        if (!dataStack.empty()) {
            text << dataStack << "\n";
        }
        text << "\n\nplugins\\\n\nCapture Test\n" << layers.size() - 1 << "\n";
        for (const auto& [name, first, last, line] : layers) {
            text << name << "\n0\n0\n-1\n" << line << "\n" << first << "\n" << last << "\n";
        }
        text << "0\nrec\nrecorder\n";
        testing_support::WriteFile(demo / "demo.dmo", text.str());
    }

    TempDir dir_;
};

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

// N of the player's last word on the frames, "N frames written in 'OUT'" or "N frames in
// 'OUT'", or -1.
int FramesReported(const std::string& err) {
    std::smatch match;
    if (std::regex_search(err, match, std::regex(R"((\d+) frames? (written )?in ')"))) {
        return std::stoi(match[1]);
    }
    return -1;
}

// Every file of `folder` that is not a finished frame or video; every frame decoded in full.
void ExpectOnlyWholeFiles(const fs::path& folder) {
    for (const std::string& name : FilesIn(folder)) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        if (name.rfind("frame_", 0) == 0) {
            const Picture frame = ReadPng(folder / name);
            EXPECT_FALSE(frame.rgb.empty()) << name;
        }
    }
}

TEST_F(CaptureRunTest, AFullDiskEndsWith74AndLeavesNoTruncatedFrame) {
    if (!OnPath("prlimit") || !fs::exists(fs::path(CubeField()) / "demo.dmo")) {
        GTEST_SKIP() << "needs prlimit and the cube field";
    }
    // A limit on the size of any one file: the first frames (fog only) fit, the lattice's do not.
    // The video encoder meets it too.
    struct Case {
        const char* what;
        std::vector<std::string> more;
        bool someFrames;
    };
    const Case cases[] = {
        {"frames and video", {}, true},
        {"frames alone, three processes", {"--no-video", "--jobs", "3"}, true},
        {"video alone", {"--no-png"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "full");
        std::vector<std::string> args = {"--capture",  "full", "--fps",  "10",
                                         "--duration", "1.2",  "--size", "320x240"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.push_back(CubeField());
        const ProcessResult result = Run(args, {"prlimit", "--fsize=6000", "--"});
        EXPECT_EQ(result.exitCode, kWriteFailed) << result.err;
        const size_t frames = FramesIn(dir_ / "full").size();
        EXPECT_LT(frames, 12u);
        if (c.someFrames) {
            EXPECT_GT(frames, 0u) << result.err;
            EXPECT_EQ(FramesReported(result.err), static_cast<int>(frames)) << result.err;
        }
        EXPECT_FALSE(fs::exists(dir_ / "full" / "demo.mp4"));
        ExpectOnlyWholeFiles(dir_ / "full");
    }
}

TEST_F(CaptureRunTest, AFolderThatCannotBeWrittenEndsWith74) {
    MakeRecorderDemo({{"draws", 0, 100000, "rec draw x"}});
    if (IsSkipped()) {
        return;
    }
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into a read-only folder: for root the folder is mounted read-only instead, in
    // a mount namespace of the player's own.
    std::vector<std::string> prefix;
    if (access((dir_ / "locked").c_str(), W_OK) == 0) {
        const std::string mountReadOnly = "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"";
        prefix = {"unshare", "-m", "sh", "-c", mountReadOnly, (dir_ / "locked").string()};
        std::vector<std::string> probe = prefix;
        probe.push_back("true");
        if (!OnPath("unshare") ||
            testing_support::RunProcess(probe, dir_.Path(), {}, 60).exitCode != 0) {
            fs::permissions(dir_ / "locked", fs::perms::owner_all);
            GTEST_SKIP() << "this user writes into a read-only folder and cannot mount one";
        }
    }
    const ProcessResult result =
        Run({"--capture", "locked", "--fps", "10", "--duration", "0.5", "demo"}, prefix);
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
    EXPECT_EQ(result.exitCode, kWriteFailed) << result.err;
    EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
    EXPECT_EQ(FramesReported(result.err), 0) << result.err;
    EXPECT_TRUE(FilesIn(dir_ / "locked").empty());
}

TEST_F(CaptureRunTest, ASecondCaptureReplacesOnlyTheFirstOnesFiles) {
    MakeRecorderDemo({{"draws", 0, 100000, "rec draw x"}});
    if (IsSkipped()) {
        return;
    }
    ProcessResult result =
        Run({"--capture", "out", "--fps", "10", "--duration", "3", "--jobs", "1", "demo"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(FramesIn(dir_ / "out").size(), 30u);
    testing_support::WriteFile(dir_ / "out" / "notes.txt", "mine");
    testing_support::WriteFile(dir_ / "out" / "frame_1.png", "mine too");
    const bool video = fs::exists(dir_ / "out" / "demo.mp4");

    result = Run({"--capture", "out", "--fps", "10", "--duration", "1", "demo"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find(video ? "removed 30 frames and demo.mp4" : "removed 30 frames"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(FramesIn(dir_ / "out").size(), 10u + 1u); // and frame_1.png
    EXPECT_EQ(ReadFile(dir_ / "out" / "notes.txt"), "mine");
    EXPECT_EQ(ReadFile(dir_ / "out" / "frame_1.png"), "mine too");
    if (video && OnPath("ffprobe")) {
        EXPECT_NE(Streams(dir_ / "out" / "demo.mp4").find("video,10\n"), std::string::npos);
    }

    // A capture that fails still takes the old video away: it no longer matches the frames.
    if (OnPath("prlimit")) {
        result = Run({"--capture", "out", "--fps", "10", "--duration", "1", "demo"},
                     {"prlimit", "--fsize=10", "--"});
        EXPECT_EQ(result.exitCode, kWriteFailed) << result.err;
        EXPECT_FALSE(fs::exists(dir_ / "out" / "demo.mp4"));
        EXPECT_EQ(FilesIn(dir_ / "out"), (std::vector<std::string>{"frame_1.png", "notes.txt"}));
    }
}

TEST_F(CaptureRunTest, MusicThatCannotBePlayedGivesASilentVideo) {
    if (!OnPath("ffmpeg") || !OnPath("ffprobe")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    MakeRecorderDemo({{"draws", 0, 100000, "rec draw x"}});
    if (IsSkipped()) {
        return;
    }
    const fs::path music = dir_ / "demo" / "music.mp3";
    struct Case {
        const char* what;
        std::string bytes; // written as the music; "" with `folder`: a folder by that name
        bool folder;
        bool unreadable;
    };
    const Case cases[] = {
        {"empty", "", false, false},
        {"text", "this is not music\n", false, false},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'), false, false},
        {"a folder", "", true, false},
        {"unreadable", ReadFile(fs::path(QUORIN_CAPTURE_FIXTURES) / "quiet_then_loud.mp3"), false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(music);
        if (c.folder) {
            fs::create_directory(music);
        } else {
            testing_support::WriteFile(music, c.bytes);
        }
        if (c.unreadable) {
            fs::permissions(music, fs::perms::none);
            if (access(music.c_str(), R_OK) == 0) {
                continue; // root reads it anyway
            }
        }
        const ProcessResult result =
            Run({"--capture", "out", "--fps", "10", "--duration", "0.5", "--jobs", "1", "demo"});
        fs::permissions(music, fs::perms::owner_all);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("the video is silent: music.mp3"), std::string::npos)
            << result.err;
        EXPECT_EQ(Streams(dir_ / "out" / "demo.mp4"), "video,5\n");
    }
}

} // namespace
