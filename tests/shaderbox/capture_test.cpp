// Whole captures by the player of a demo that post-processes the cube field and keeps a
// feedback buffer: one process, ranges and several processes give the same frames, because a
// range renders every frame before it when a plug-in said its pictures depend on them. Then
// --check, a shader that never finishes its frame, and edit mode's next run after one.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// The player in edit mode, its output in `log`; the caller waits for it or ends it.
pid_t StartEditRun(const fs::path& dir, const fs::path& cache, const fs::path& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::dup2(in, 0) < 0 ||
            ::chdir(dir.c_str()) != 0) {
            ::_exit(126);
        }
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("QUORIN_MESSAGES", "stderr", 1);
        // A limit far above what any good frame takes, far below what the hung one would; the
        // software renderer on one thread, so that the hung frame holds no more of the machine.
        ::setenv("QUORIN_FRAME_TIMEOUT", "20", 1);
        ::setenv("LP_NUM_THREADS", "1", 1);
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        const char* args[] = {QUORIN_PLAYER_PATH, "--edit", "--size", "640x480", "live", nullptr};
        ::execv(args[0], const_cast<char* const*>(args));
        ::_exit(127);
    }
    return pid;
}

// Waits up to five minutes for `done` (checked every 20 ms), or for the run to end by itself:
// its exit code then, or -1 while it goes on. A run still going after that is killed (137).
int WaitForRun(pid_t pid, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done && done()) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return 137;
}

// The source kept in the good record of the shader file `file`; empty when there is none.
std::string GoodSource(const fs::path& cache, const fs::path& file) {
    std::error_code code;
    const std::string path = "\npath " + fs::canonical(file, code).string() + "\n";
    for (const auto& entry : fs::directory_iterator(cache / "quorin" / "shaderbox", code)) {
        const std::string text = ReadFile(entry.path());
        if (entry.path().extension() == ".good" && text.find(path) != std::string::npos) {
            const size_t start = text.find('\n', text.find("\ngood ") + 1);
            return text.substr(start + 1);
        }
    }
    return "";
}

// An edit run ended by the test once `done` holds (SIGTERM: the player's window closes). Its
// exit code, and its output in `log`.
int EditRunUntil(const fs::path& dir, const fs::path& log, const std::function<bool()>& done) {
    const pid_t pid = StartEditRun(dir, dir / "cache", log);
    const int running = WaitForRun(pid, done);
    if (running != -1) {
        return running; // ended by itself
    }
    ::kill(pid, SIGTERM);
    return WaitForRun(pid, nullptr);
}

// The software renderer cuts a shader's loops off after 65,535 turns in all: a turn of a
// thousand dependent steps keeps the frame from finishing for hours.
const char* kHungShader = "#define A f.x = sin(f.x) + cos(f.y) * 0.5;\n"
                          "#define B A A A A A A A A A A\n"
                          "#define C B B B B B B B B B B\n"
                          "void mainImage(out vec4 f, in vec2 p) {\n"
                          "    f = vec4(1.0);\n"
                          "    while (f.y > 0.0) { C C C C C C C C C C f.y += 1.0; }\n"
                          "}\n";
const char* kGoodShader = "void mainImage(out vec4 f, in vec2 p) { f = vec4(1.0); }\n";

// The demo "live" drawing data/live.frag (good as yet), then data/mark.frag over it.
void MakeLiveDemo(const fs::path& dir) {
    MakeDemo(dir / "live",
             {"box load live,data/live.frag", "box load mark,data/mark.frag", "box blend mark,add"},
             {"box draw live", "box draw mark"});
    testing_support::WriteFile(dir / "live" / "data" / "live.frag", kGoodShader);
    testing_support::WriteFile(dir / "live" / "data" / "mark.frag",
                               "void mainImage(out vec4 f, in vec2 p) { f = vec4(0.0); }\n");
}

// After a run that hung on data/live.frag, the next edit run draws its last good version, says
// so once, and finishes frames: a new version of the mark, drawn after it, is recorded good.
void ExpectTheNextRunToDrawTheLastGoodOne(const fs::path& dir) {
    const fs::path mark = dir / "live" / "data" / "mark.frag";
    const std::string newMark = "void mainImage(out vec4 f, in vec2 p) { f = vec4(0.5); }\n";
    testing_support::WriteFile(mark, newMark);
    const int next = EditRunUntil(dir, dir / "next.log",
                                  [&] { return GoodSource(dir / "cache", mark) == newMark; });
    const std::string nextLog = ReadFile(dir / "next.log");
    EXPECT_EQ(next, 0) << nextLog;
    const std::string said = "shaderbox: data/live.frag: this version did not finish a frame in "
                             "the last run; its last good version draws until you save the file "
                             "again";
    const size_t at = nextLog.find(said);
    EXPECT_NE(at, std::string::npos) << nextLog;
    EXPECT_EQ(nextLog.find(said, at + 1), std::string::npos) << "said once: " << nextLog;
    EXPECT_EQ(nextLog.find("no frame has finished"), std::string::npos) << nextLog;
}

// A shader that never finishes its first frame ends an edit run (the watchdog); the next edit
// run draws the last good version instead and does not hang.
TEST(ShaderboxEdit, TheNextRunAfterAHungVersionDrawsTheLastGoodOne) {
    if (!fs::exists(testing_support::BuildDir() / "examples" / "cubefield" / "music.mp3")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    testing_support::TempDir dir;
    MakeLiveDemo(dir.Path());
    const fs::path live = dir / "live" / "data" / "live.frag";
    ASSERT_EQ(EditRunUntil(dir.Path(), dir / "good.log",
                           [&] { return GoodSource(dir / "cache", live) == kGoodShader; }),
              0)
        << ReadFile(dir / "good.log");
    testing_support::WriteFile(live, kHungShader);
    const int hung = EditRunUntil(dir.Path(), dir / "hung.log", nullptr);
    const std::string hungLog = ReadFile(dir / "hung.log");
    ASSERT_EQ(hung, 70) << hungLog;
    EXPECT_NE(hungLog.find("shaderbox: data/live.frag (draw live)"), std::string::npos) << hungLog;
    ExpectTheNextRunToDrawTheLastGoodOne(dir.Path());
}

// The author's case: the loop saved while the demo plays. Edit mode rebuilds the shader in
// place and loads the whole demo again (a file in data/ changed), deleting the last load's
// context while the GL still runs the pass: the plug-in named it on its way out, so the
// watchdog ends the run instead of leaving a frozen window.
TEST(ShaderboxEdit, ALoopSavedWhilePlayingEndsTheRunAndTheNextDrawsTheLastGoodOne) {
    if (!fs::exists(testing_support::BuildDir() / "examples" / "cubefield" / "music.mp3")) {
        GTEST_SKIP() << "the cube field example is not staged";
    }
    testing_support::TempDir dir;
    MakeLiveDemo(dir.Path());
    const fs::path live = dir / "live" / "data" / "live.frag";
    const int hung = EditRunUntil(dir.Path(), dir / "hung.log", [&, saved = false]() mutable {
        if (!saved && GoodSource(dir / "cache", live) == kGoodShader) {
            // Whole or not at all: written beside and renamed over.
            testing_support::WriteFile(dir / "live" / "data" / "live.new", kHungShader);
            fs::rename(dir / "live" / "data" / "live.new", live);
            saved = true;
        }
        return false; // the run ends by itself
    });
    const std::string hungLog = ReadFile(dir / "hung.log");
    ASSERT_EQ(hung, 70) << hungLog;
    EXPECT_NE(hungLog.find("data/live.frag (draw live)"), std::string::npos) << hungLog;
    ExpectTheNextRunToDrawTheLastGoodOne(dir.Path());
}

} // namespace
