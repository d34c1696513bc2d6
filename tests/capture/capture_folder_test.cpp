// What a capture may do in its folder before it writes: only what a capture wrote is removed
// (the list, and the rule for folders from before it), someone else's file where the capture
// writes refuses the capture, and a second capture of the same frames is refused while the first
// runs. And the checks before that: the picture sizes the video encoder and OpenGL take, the
// folders of PATH ffmpeg is looked for in, how many processes the memory holds.

#include "player/capture/capture.h"
#include "player/capture/capture_folder.h"
#include "player/capture/capture_jobs.h"
#include "player/capture/capture_plan.h"
#include "player/capture/capture_video.h"
#include "player/capture/render_limits.h"
#include "player/capture/spawn.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(CaptureFolder, AFolderWithoutAListIsACapturesOnlyWhenOneCaptureCouldHaveWrittenIt) {
    struct Case {
        std::vector<std::string> names;
        bool capture;
    };
    const Case cases[] = {
        {{}, true},
        {{"frame_000000.png", "frame_000001.png", "frame_000002.png", "demo.mp4"}, true},
        // Ranges captured one after another, with their parts; one stopped while writing.
        {{"frame_000000.png", "frame_000001.png", "part_000000-000000.mp4",
          "part_000001-000004.mp4", "part_000005-000009.mp4.tmp", "frame_000005.png.tmp"},
         true},
        // A range from frame 100 on, with its part; parts alone (--no-png).
        {{"frame_000100.png", "frame_000101.png", "part_000100-000101.mp4"}, true},
        {{"part_000000-000009.mp4", "part_000010-000019.mp4"}, true},
        {{"demo.mp4.video.tmp", "frame_000003.png.tmp"}, true},
        // A user's video and picture by a capture's names: no capture starts at frame 1.
        {{"demo.mp4", "frame_000001.png"}, false},
        {{"demo.mp4"}, false},
        {{"frame_000000.png", "frame_000002.png"}, false}, // a gap
        {{"frame_000100.png", "frame_000101.png"}, false}, // no part starts there
        {{"frame_000100.png", "part_000100-000100.mp4", "demo.mp4"}, false},
        {{"frame_000000.png", "demo.mp4", "notes.txt"}, false},
        {{"frame_000000.png", "holiday.mp4"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.names));
        EXPECT_EQ(LooksLikeAnEarlierCapture(c.names), c.capture);
    }
    EXPECT_EQ(ParseCaptureList("# comment\nframe_000001.png\r\n\ndemo.mp4\n"),
              (std::set<std::string>{"frame_000001.png", "demo.mp4"}));
    EXPECT_EQ(CoveringName("demo.mp4.video.tmp"), "demo.mp4");
    EXPECT_EQ(CoveringName("frame_000001.png.tmp"), "frame_000001.png");
    // Only the video has a picture of its own being made.
    EXPECT_EQ(CoveringName("frame_000001.png.video.tmp"), "frame_000001.png.video");
}

// A folder a capture opens: the files in it, its list, the capture's range, and what the
// opening gives and leaves of those files.
struct FolderCase {
    const char* what;
    std::vector<std::string> files;
    const char* list; // nullptr: no list
    int64_t first;
    int64_t last;
    int exitCode;
    std::set<std::string> left; // of `files`
};
// A video and a frame by a capture's names.
const std::vector<std::string> kVideoAndFrame = {"demo.mp4", "frame_000001.png"};
const FolderCase kFolderCases[] = {
    {"a user's video and frame, no list",
     kVideoAndFrame,
     nullptr,
     0,
     kNoLastFrame,
     73,
     {"demo.mp4", "frame_000001.png"}},
    {"the same beside a list that does not name them",
     kVideoAndFrame,
     "frame_000000.png\n",
     0,
     kNoLastFrame,
     73,
     {"demo.mp4", "frame_000001.png"}},
    {"listed by an earlier capture",
     kVideoAndFrame,
     "demo.mp4\nframe_000001.png\n",
     0,
     kNoLastFrame,
     0,
     {}},
    // Frames outside a range stay and are no clash; the video made of them is stale.
    {"a range beside someone else's frame",
     {"frame_000001.png", "frame_000050.png", "demo.mp4", "notes.txt"},
     "frame_000001.png\ndemo.mp4\n",
     0,
     9,
     0,
     {"frame_000050.png", "notes.txt"}},
    {"unfinished files of a listed name",
     {"frame_000003.png.tmp", "demo.mp4.video.tmp"},
     "frame_000003.png\ndemo.mp4\n",
     0,
     kNoLastFrame,
     0,
     {}},
    {"an earlier capture from before the list",
     {"frame_000000.png", "frame_000001.png", "demo.mp4"},
     nullptr,
     0,
     kNoLastFrame,
     0,
     {}},
    {"an earlier capture, and a range of it captured again",
     {"frame_000000.png", "frame_000001.png", "frame_000002.png"},
     nullptr,
     1,
     1,
     0,
     {"frame_000000.png", "frame_000002.png"}},
    {"other files never count",
     {"notes.txt", "frame_1.png", "demo.mkv"},
     nullptr,
     0,
     kNoLastFrame,
     0,
     {"notes.txt", "frame_1.png", "demo.mkv"}},
};

TEST(CaptureFolder, OnlyWhatACaptureWroteIsRemovedAndSomeoneElsesFilesRefuseTheCapture) {
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        for (const std::string& name : c.files) {
            dir.Write(name, "theirs");
        }
        if (c.list != nullptr) {
            dir.Write(kCaptureListFileName, c.list);
        }
        TStaleFiles removed;
        std::string error;
        {
            TCaptureFolder folder;
            EXPECT_EQ(folder.Open(dir.Path(), c.first, c.last, -1, removed, error), c.exitCode)
                << error;
        }
        std::set<std::string> left = Names(dir.Path());
        left.erase(kCaptureListFileName);
        left.erase(kCaptureLockFileName);
        EXPECT_EQ(left, c.left);
        if (c.exitCode != 0) {
            EXPECT_NE(error.find("which no capture wrote there"), std::string::npos) << error;
            EXPECT_NE(error.find("demo.mp4, frame_000001.png"), std::string::npos) << error;
            continue;
        }
        // What is left of a capture's is still listed for the next one; someone else's is not.
        const std::set<std::string> listed = ParseCaptureList(ReadFile(dir / kCaptureListFileName));
        const std::set<std::string> before =
            c.list != nullptr ? ParseCaptureList(c.list) : std::set<std::string>{};
        for (const std::string& name : c.left) {
            const bool ours =
                IsCaptureFileName(name) &&
                (c.list != nullptr ? before.count(name) != 0 : LooksLikeAnEarlierCapture(c.files));
            EXPECT_EQ(listed.count(name) != 0, ours) << name;
        }
    }
}

TEST(CaptureFolder, NotedFilesAreTheNextCapturesToReplace) {
    const TempDir dir;
    {
        TStaleFiles removed;
        std::string error;
        TCaptureFolder folder;
        ASSERT_EQ(folder.Open(dir.Path(), 0, kNoLastFrame, -1, removed, error), 0) << error;
        for (const char* name : {"frame_000000.png", "frame_000001.png", "demo.mp4"}) {
            ASSERT_TRUE(folder.Note(name, error)) << error;
            dir.Write(name, "ours");
        }
    }
    dir.Write("frame_000002.png", "theirs, added since");
    TStaleFiles removed;
    std::string error;
    TCaptureFolder folder;
    EXPECT_EQ(folder.Open(dir.Path(), 0, kNoLastFrame, -1, removed, error), 73);
    EXPECT_NE(error.find("holds frame_000002.png, which no capture wrote"), std::string::npos)
        << error;
    EXPECT_TRUE(fs::exists(dir / "frame_000000.png")); // nothing removed on a refusal
    fs::remove(dir / "frame_000002.png");
    EXPECT_EQ(folder.Open(dir.Path(), 0, kNoLastFrame, -1, removed, error), 0) << error;
    EXPECT_EQ(removed.Describe(), "2 frames and demo.mp4");
}

TEST(CaptureFolder, ASecondCaptureOfTheSameFramesIsRefusedWhileTheFirstRuns) {
    // The locks belong to open files, so two in one process are told apart as two processes.
    const TempDir dir;
    TStaleFiles removed;
    std::string error;
    TCaptureFolder whole;
    ASSERT_EQ(whole.Open(dir.Path(), 0, kNoLastFrame, -1, removed, error), 0) << error;
    {
        TCaptureFolder second;
        EXPECT_EQ(second.Open(dir.Path(), 100, 199, -1, removed, error), kFolderInUseExitCode);
        EXPECT_NE(
            error.find("another capture is writing frames 0 on into '" + dir.Path().string() + "'"),
            std::string::npos)
            << error;
    }
    // A process of the same capture, with its parent's lock.
    const int inherited = ::dup(whole.LockDescriptor());
    {
        TCaptureFolder part;
        EXPECT_EQ(part.Open(dir.Path(), 100, 199, inherited, removed, error), 0) << error;
    }
    // Ranges apart may be captured side by side; ranges that overlap may not.
    const TempDir other;
    TCaptureFolder first;
    TCaptureFolder second;
    TCaptureFolder third;
    ASSERT_EQ(first.Open(other.Path(), 0, 99, -1, removed, error), 0) << error;
    EXPECT_EQ(second.Open(other.Path(), 100, 199, -1, removed, error), 0) << error;
    EXPECT_EQ(third.Open(other.Path(), 150, 300, -1, removed, error), kFolderInUseExitCode);
    EXPECT_NE(error.find("frames 100 to 199"), std::string::npos) << error;
}

TEST(CaptureChecks, PictureSizesTheVideoAndOpenGLCannotTakeAreNamedWithTheLimit) {
    struct Case {
        int32_t width;
        int32_t height;
        bool video;
        const char* why; // part of the reason; nullptr: taken
    };
    const Case cases[] = {
        {800, 600, true, nullptr},
        {16384, 100, true, nullptr},
        {16383, 100, true, nullptr},   // padded to 16384
        {16384, 16000, true, nullptr}, // (16384 + 128) x (16000 + 128) fits
        {20000, 100, false, "at most 16384 pixels a side"},
        {100, 16385, false, "at most 16384 pixels a side"},
        {16384, 16384, false, "(width + 128) x (height + 128) is below 268435456"},
        {16256, 16256, false, "gives 268435456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string why;
        EXPECT_EQ(VideoTakesSize(c.width, c.height, why), c.why == nullptr) << why;
        if (c.why != nullptr) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    const TRenderLimits limits{16384, 16384, 8192};
    std::string why;
    EXPECT_TRUE(RenderLimitsTake(limits, 16384, 8192, why));
    EXPECT_FALSE(RenderLimitsTake(limits, 20000, 100, why));
    EXPECT_NE(why.find("GL_MAX_RENDERBUFFER_SIZE 16384"), std::string::npos) << why;
    EXPECT_FALSE(RenderLimitsTake(limits, 100, 9000, why));
    EXPECT_NE(why.find("GL_MAX_VIEWPORT_DIMS"), std::string::npos) << why;
    EXPECT_TRUE(RenderLimitsTake(TRenderLimits{}, 30000, 30000, why)); // nothing told
}

TEST(CaptureChecks, FfmpegIsLookedForInAbsoluteFoldersOfPathOnly) {
    TempDir dir;
    fs::create_directories(dir / "here");
    fs::create_directories(dir / "bin");
    for (const char* folder : {"here", "bin"}) {
        dir.Write(std::string(folder) + "/fake-encoder", "#!/bin/sh\n");
        fs::permissions(dir / folder / "fake-encoder", fs::perms::owner_all);
    }
    const char* saved = std::getenv("PATH");
    const std::string path = saved != nullptr ? saved : "";
    struct Case {
        std::string path;
        std::string found;
        std::string passedOver;
    };
    const std::string bin = (dir / "bin").string();
    const Case cases[] = {
        {":/usr/bin", "", "./fake-encoder"},
        {".:/usr/bin", "", "./fake-encoder"},
        {"here:" + bin, bin + "/fake-encoder", "here/fake-encoder"},
        {"/usr/bin::" + bin, bin + "/fake-encoder", "./fake-encoder"},
        {bin + ":", bin + "/fake-encoder", ""},
    };
    const fs::path previous = fs::current_path();
    fs::current_path(dir / "here");
    fs::create_directories("here");
    fs::copy_file(dir / "here" / "fake-encoder", "here/fake-encoder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("PATH", c.path.c_str(), 1);
        std::string passedOver;
        EXPECT_EQ(FindProgram("fake-encoder", &passedOver), c.found);
        EXPECT_EQ(passedOver, c.passedOver);
    }
    setenv("PATH", path.c_str(), 1);
    fs::current_path(previous);
}

TEST(CaptureChecks, TheProcessesOfACaptureAreAsManyAsTheMemoryHolds) {
    EXPECT_EQ(ParseMemAvailable("MemTotal:       24000000 kB\nMemFree:  100 kB\n"
                                "MemAvailable:   22000000 kB\n"),
              int64_t{22000000} * 1024);
    EXPECT_EQ(ParseMemAvailable("MemTotal: 100 kB\n"), -1);
    EXPECT_EQ(ParseMemAvailable("XMemAvailable: 100 kB\n"), -1);
    constexpr int64_t kGB = 1000000000;
    struct Case {
        int32_t jobs;
        int64_t available;
        int64_t perProcess;
        int32_t fit;
    };
    const Case cases[] = {
        {64, 22 * kGB, kGB / 4, 64}, // 800 x 600: all of them
        {15, 22 * kGB, 4 * kGB, 5},  // 16384 x 16384 frames, one per processor
        {4, 22 * kGB, 4 * kGB, 4},   //
        {4, 2 * kGB, 4 * kGB, 1},    // not even one: one, said as such
        {8, -1, 4 * kGB, 8},         // no MemAvailable: as asked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobsThatFit(c.jobs, c.available, c.perProcess), c.fit);
    }
    // The estimate grows with the picture and with the video.
    TCaptureSettings small;
    small.fps = 30;
    TCaptureSettings large = small;
    large.width = large.height = 8192;
    TCaptureSettings frames = large;
    frames.video = false;
    EXPECT_LT(CaptureProcessBytes(small), int64_t{400} << 20);
    EXPECT_GT(CaptureProcessBytes(large), int64_t{3} << 30);
    EXPECT_LT(CaptureProcessBytes(frames), CaptureProcessBytes(large));
}

TEST(CaptureChecks, TheFramesOnDiskAreCountedOnFromWhatAProcessTold) {
    const TempDir dir;
    for (const int64_t frame : {10, 11, 12, 13, 20}) {
        dir.Write(FrameFileName(frame), "x");
    }
    EXPECT_EQ(FramesOnDisk(dir.Path(), 10, 19, 0), 4);
    EXPECT_EQ(FramesOnDisk(dir.Path(), 10, 19, 2), 4); // it wrote more than it told
    EXPECT_EQ(FramesOnDisk(dir.Path(), 10, 12, 0), 3); // never past its range
    EXPECT_EQ(FramesOnDisk(dir.Path(), 10, 19, 6), 4); // told more than is there
    EXPECT_EQ(FramesOnDisk(dir.Path(), 14, 19, 0), 0);
}

} // namespace
