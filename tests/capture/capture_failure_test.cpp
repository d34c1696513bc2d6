// Whole captures by QuorinPlayerSmall, their folder and their failures: a full disk or a folder
// that cannot be written ends with 74 and leaves no frame that was not reported; a used folder
// loses only the capture's own files; music that cannot be played gives a silent video. No
// display: SDL's offscreen driver.
//
// The cube field is the demo to compare frames on: its picture moves with every frame. Drawn
// with prismlawn's `draw`, its lattice also turns by the speed that the frame before set, so a
// range only matches when the frame before it was rendered too. Small pictures keep it quick.

#include "tests/capture/capture_run_fixture.h"
#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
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

constexpr int kWriteFailed = 74;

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
