// Whole captures by QuorinPlayerSmall against what a hostile or careless setting does to them:
// someone else's files in the capture folder, a command line or demo folder that fails after the
// folder was chosen, two captures into one folder at once, a capture's processes outliving it or
// one of them killed, a PATH whose empty entry would mean the demo folder, a picture size that
// cannot be captured.
//
// The processes are held at a known point by the recording plug-in's log: QUORIN_RECORDER_LOG
// names a FIFO, whose opening waits for a reader, so every process waits at the plug-in's InitDLL
// (after its folder is locked, before any frame) until the test opens the FIFO. No sleeping.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::OnPath;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::TempDir;

// The files of `folder` with their bytes, but for the captures' list and lock.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".quorin-capture", 0) != 0) {
            files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "(not a file)";
        }
    }
    return files;
}

size_t FramesIn(const fs::path& folder) {
    size_t frames = 0;
    for (const auto& [name, bytes] : Contents(folder)) {
        frames += name.rfind("frame_", 0) == 0 && name.find(".tmp") == std::string::npos ? 1 : 0;
    }
    return frames;
}

// N of "N frames written in" or "N frames in", or -1.
int FramesReported(const std::string& err) {
    std::smatch match;
    if (std::regex_search(err, match, std::regex(R"((\d+) frames? (written )?in ')"))) {
        return std::stoi(match[1]);
    }
    return -1;
}

// Waits, for at most two minutes, until `done` holds; false if it never did.
template <typename Done> bool WaitUntil(const Done& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The processes whose parent is `parent`, with their command lines.
std::vector<std::pair<pid_t, std::string>> ChildrenOf(pid_t parent) {
    std::vector<std::pair<pid_t, std::string>> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) {
            std::string cmdline = ReadFile(entry.path() / "cmdline");
            std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
            children.emplace_back(static_cast<pid_t>(std::stol(name)), cmdline);
        }
    }
    return children;
}

// The process running a capture into `folder`, found by its command line; -1 when none.
pid_t CaptureProcess(const fs::path& folder) {
    for (const auto& [pid, cmdline] : ChildrenOf(::getpid())) {
        if (cmdline.find("--capture " + folder.string()) != std::string::npos ||
            cmdline.find("--capture " + folder.filename().string() + " ") != std::string::npos) {
            return pid;
        }
    }
    return -1;
}

// True once `pid` has ended: gone, or a zombie (reaped here when it is a child of this one).
bool Ended(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Whether another process holds a lock on the capture folder's lock file.
bool Locked(const fs::path& folder) {
    const int file = ::open((folder / ".quorin-capture.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(file, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(file);
    return held;
}

class CaptureGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Processes orphaned by a test come to this one, which reaps them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const fs::path recorder = testing_support::BuildDir() / "tests" / "plugins" / "recorder.so";
        if (!fs::exists(recorder)) {
            GTEST_SKIP() << "the recording plug-in is not built";
        }
        // A demo drawing on every frame, 3.1 seconds of music long.
        const fs::path demo = dir_ / "demo";
        fs::create_directories(demo / "plugins");
        fs::copy_file(recorder, demo / "plugins" / "recorder.so");
        fs::copy_file(fs::path(recorder).replace_extension(".inf"),
                      demo / "plugins" / "recorder.inf");
        fs::copy_file(fs::path(QUORIN_CAPTURE_FIXTURES) / "quiet_then_loud.mp3",
                      demo / "music.mp3");
        testing_support::WriteFile(demo / "demo.dmo",
                                   "version2\n1\n-1\n0\n\n\nplugins\\\n\nGuard\n0\n"
                                   "draws\n0\n0\n-1\nrec draw x\n0\n100000\n0\nrec\nrecorder\n");
        fifo_ = dir_ / "held";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }

    void TearDown() override { Release(); }

    ProcessResult Run(std::vector<std::string> args, std::vector<std::string> env = {},
                      const std::vector<std::string>& prefix = {}) const {
        std::vector<std::string> argv = prefix;
        argv.push_back(QUORIN_PLAYER_PATH);
        argv.insert(argv.end(), args.begin(), args.end());
        env.insert(env.end(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                               "QUORIN_MESSAGES=stderr"});
        return testing_support::RunProcess(argv, dir_.Path(), env, 300);
    }

    // A capture run on its own thread, held at its plug-in's start until Release.
    std::future<ProcessResult> RunHeld(const std::vector<std::string>& args) const {
        return std::async(std::launch::async, [this, args] {
            return Run(args, {"QUORIN_RECORDER_LOG=" + fifo_.string()});
        });
    }

    // Lets the held processes go on: the FIFO gets a reader (and a writer of its own, so that
    // it never reads as ended between the plug-in's writes).
    void Release() {
        if (released_ < 0 && !fifo_.empty()) {
            released_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        }
    }

    // An earlier capture in "prev": its frames and video, and what they hold.
    std::map<std::string, std::string> MakeEarlierCapture() {
        const ProcessResult result =
            Run({"--capture", "prev", "--fps", "10", "--duration", "0.3", "--jobs", "1", "demo"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FramesIn(dir_ / "prev"), 3u);
        return Contents(dir_ / "prev");
    }

    TempDir dir_;
    fs::path fifo_;
    int released_ = -1;
};

TEST_F(CaptureGuardTest, SomeoneElsesFilesWhereTheCaptureWritesRefuseIt) {
    fs::create_directory(dir_ / "out");
    testing_support::WriteFile(dir_ / "out" / "demo.mp4", "my wedding");
    testing_support::WriteFile(dir_ / "out" / "frame_000001.png", "my picture");
    const auto before = Contents(dir_ / "out");
    const ProcessResult refused =
        Run({"--capture", "out", "--fps", "10", "--duration", "0.3", "--jobs", "1", "demo"});
    EXPECT_EQ(refused.exitCode, 73) << refused.err;
    EXPECT_NE(refused.err.find("holds demo.mp4, frame_000001.png, which no capture wrote there"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Contents(dir_ / "out"), before);

    // What only an earlier capture wrote, before captures kept their list, is replaced as ever.
    MakeEarlierCapture();
    fs::remove(dir_ / "prev" / ".quorin-capture");
    fs::remove(dir_ / "prev" / ".quorin-capture.lock");
    const ProcessResult again =
        Run({"--capture", "prev", "--fps", "10", "--duration", "0.2", "--jobs", "1", "demo"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("removed 3 frames"), std::string::npos) << again.err;
    EXPECT_EQ(FramesIn(dir_ / "prev"), 2u);
}

TEST_F(CaptureGuardTest, EverythingIsCheckedBeforeAnythingIsRemoved) {
    const auto before = MakeEarlierCapture();
    fs::create_directory(dir_ / "empty");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* said;
        bool needsVideo;
    };
    const Case cases[] = {
        {"no such demo folder", {"/no/such/demo"}, 66, "cannot enter the demo folder", false},
        {"no project in it", {"empty"}, 2, "demo.dmo", false},
        {"wider than OpenGL renders",
         {"--size", "20000x100", "--no-video", "demo"},
         64,
         "(GL_MAX_RENDERBUFFER_SIZE 16384), not 20000 x 100",
         false},
        {"wider than the encoder takes",
         {"--size", "20000x100", "demo"},
         64,
         "libx264) takes pictures of at most 16384 pixels a side",
         true},
        {"larger than ffmpeg reads",
         {"--size", "16384x16384", "--jobs", "4", "demo"},
         64,
         "ffmpeg reads pictures only while (width + 128) x (height + 128) is below 268435456",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsVideo && !OnPath("ffmpeg")) {
            continue;
        }
        std::vector<std::string> args = {"--capture", "prev", "--fps", "10", "--duration", "0.2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = Run(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_EQ(Contents(dir_ / "prev"), before);
    }
}

TEST_F(CaptureGuardTest, ASecondCaptureIntoTheFolderIsRefusedWhileTheFirstRuns) {
    auto first =
        RunHeld({"--capture", "out", "--fps", "10", "--duration", "1", "--jobs", "1", "demo"});
    ASSERT_TRUE(WaitUntil([&] { return Locked(dir_ / "out"); }));
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--jobs", "1"}, {"--jobs", "2"}, {"--frames", "5:6"}}) {
        std::vector<std::string> args = {"--capture", "out", "--fps", "10", "--duration", "1"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("demo");
        const ProcessResult second = Run(args);
        EXPECT_EQ(second.exitCode, 75) << second.err;
        EXPECT_NE(second.err.find("another capture is writing frames 0 on into '" +
                                  (dir_ / "out").string() + "' now"),
                  std::string::npos)
            << second.err;
    }
    Release();
    const ProcessResult result = first.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FramesIn(dir_ / "out"), 10u);
    EXPECT_EQ(FramesReported(result.err), 10) << result.err;
}

TEST_F(CaptureGuardTest, TheProcessesOfACaptureEndWithIt) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = "out" + std::to_string(signal);
        auto capture = RunHeld({"--capture", out, "--fps", "10", "--duration", "2", "--jobs", "2",
                                "--no-video", "demo"});
        pid_t parent = -1;
        std::vector<pid_t> workers;
        ASSERT_TRUE(WaitUntil([&] {
            parent = CaptureProcess(dir_ / out);
            workers.clear();
            if (parent <= 0) {
                return false;
            }
            for (const auto& [pid, cmdline] : ChildrenOf(parent)) {
                if (cmdline.find("--frames") != std::string::npos) {
                    workers.push_back(pid);
                }
            }
            return workers.size() == 2;
        }));
        ASSERT_EQ(::kill(parent, signal), 0);
        EXPECT_EQ(capture.get().exitCode, 128 + signal);
        for (const pid_t worker : workers) {
            EXPECT_TRUE(WaitUntil([worker] { return Ended(worker); })) << worker;
        }
    }
}

TEST_F(CaptureGuardTest, AKilledProcessIsSaidAndTheRestIsKeptToCaptureAgain) {
    auto capture =
        RunHeld({"--capture", "out", "--fps", "10", "--duration", "2", "--jobs", "2", "demo"});
    pid_t victim = -1;
    ASSERT_TRUE(WaitUntil([&] {
        const pid_t parent = CaptureProcess(dir_ / "out");
        if (parent <= 0) {
            return false;
        }
        for (const auto& [pid, cmdline] : ChildrenOf(parent)) {
            if (cmdline.find("--frames 0:9 ") != std::string::npos) {
                victim = pid;
            }
        }
        return victim > 0 && Locked(dir_ / "out");
    }));
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    Release();
    const ProcessResult result = capture.get();
    EXPECT_EQ(result.exitCode, 128 + SIGKILL) << result.err;
    EXPECT_NE(result.err.find("the capture of frames 0 to 9 was killed by signal 9"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(FramesIn(dir_ / "out"), 10u); // frames 10 to 19
    EXPECT_EQ(FramesReported(result.err), 10) << result.err;
    const bool video = OnPath("ffmpeg");
    EXPECT_EQ(fs::exists(dir_ / "out" / "part_000010-000019.mp4"), video);
    EXPECT_NE(result.err.find("capture them again with --frames 0:9"), std::string::npos)
        << result.err;
    const ProcessResult again =
        Run({"--capture", "out", "--fps", "10", "--frames", "0:9", "--jobs", "1", "demo"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(FramesIn(dir_ / "out"), 20u);
    EXPECT_EQ(fs::exists(dir_ / "out" / "part_000000-000009.mp4"), video);
}

TEST_F(CaptureGuardTest, AnEmptyPathEntryNeverRunsTheDemoFoldersFfmpeg) {
    if (!OnPath("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const fs::path marker = dir_ / "ran";
    testing_support::WriteFile(dir_ / "demo" / "ffmpeg",
                               "#!/bin/sh\necho ran > '" + marker.string() + "'\nexit 1\n");
    fs::permissions(dir_ / "demo" / "ffmpeg", fs::perms::owner_all);
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const ProcessResult result = Run({"--capture", std::string("out") + jobs, "--fps", "10",
                                          "--duration", "0.4", "--jobs", jobs, "demo"},
                                         {"PATH=:/usr/local/bin:/usr/bin:/bin"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_TRUE(fs::exists(dir_ / (std::string("out") + jobs) / "demo.mp4")) << result.err;
    }
}

} // namespace
