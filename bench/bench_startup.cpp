// Start-up: from process start to the first frame of each example demo.
//
// The example is copied to a scratch folder and given one more instance, of benchstamp, whose
// setTimeDLL writes the monotonic clock on its first call: the player calls it at the start of
// every frame and never while loading, so that is the start of the first frame. The player is
// not changed. The clock is read just before the fork; the process is ended once the stamp is
// there. Runs with SDL's offscreen video driver and the dummy audio driver.
//
// Series:
//   ours  QuorinPlayerSmall on the example.
//   peer  minimal_window: the same window and GL context with nothing else, stamped the same
//         way: what any SDL + GL program pays here before its first frame.
#include "bench/bench_common.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Appends the instance "stamp" of benchstamp to the project's instance section, which ends the
// file: its count line I is followed by I + 1 name pairs.
bool AddStampInstance(const fs::path& project) {
    std::vector<std::string> lines = ReadLines(project);
    const int n = static_cast<int>(lines.size());
    for (int pairs = 1; 2 * pairs < n; ++pairs) {
        const int countLine = n - 1 - 2 * pairs;
        if (lines[static_cast<size_t>(countLine)] == std::to_string(pairs - 1)) {
            lines[static_cast<size_t>(countLine)] = std::to_string(pairs);
            lines.push_back("stamp");
            lines.push_back("benchstamp");
            std::ofstream out(project, std::ios::binary);
            for (const std::string& line : lines) {
                out << line << "\r\n";
            }
            return true;
        }
    }
    return false;
}

// Runs `program` in `workDir` until the stamp file appears; the nanoseconds from just before the
// fork to the stamp, or -1.
double TimeToFirstFrame(const std::string& program, const fs::path& workDir,
                        const fs::path& stamp) {
    fs::remove(stamp);
    const int64_t start = MonotonicNanoseconds();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(workDir.c_str()) != 0) {
            _exit(127);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUORIN_MESSAGES", "stderr", 1);
        setenv("QUORIN_STAMP_FILE", stamp.c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double result = -1;
    const int64_t deadline = start + 30LL * 1000000000LL;
    while (MonotonicNanoseconds() < deadline) {
        std::ifstream in(stamp);
        long long stamped = 0;
        if (in >> stamped) {
            result = static_cast<double>(stamped - start);
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return -1; // ended before its first frame
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return result;
}

struct StartupCase {
    std::string program;
    fs::path workDir;
    fs::path stamp;
};

void Run(benchmark::State& state, const StartupCase& c) {
    for (auto _ : state) {
        const double nanoseconds = TimeToFirstFrame(c.program, c.workDir, c.stamp);
        if (nanoseconds < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(nanoseconds / 1e9);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::ScratchDir scratch;
    const std::string player = (bench::BuildDir() / "QuorinPlayerSmall").string();
    const std::string minimal = (bench::BuildDir() / "bench" / "minimal_window").string();
    static std::vector<StartupCase> cases;
    for (const char* example : {"cubefield", "showcase"}) {
        const fs::path work = scratch.Path() / example;
        fs::copy(bench::BuildDir() / "examples" / example, work, fs::copy_options::recursive);
        for (const char* file : {"benchstamp.so", "benchstamp.inf"}) {
            fs::copy_file(bench::BuildDir() / "plugins" / file, work / "plugins" / file);
        }
        if (!AddStampInstance(work / "demo.dmo")) {
            std::fprintf(stderr, "bench_startup: no instance section in %s\n", example);
            return 1;
        }
        cases.push_back({player, work, scratch.Path() / (std::string(example) + ".stamp")});
    }
    cases.push_back({minimal, scratch.Path(), scratch.Path() / "minimal.stamp"});

    for (size_t i = 0; i < 2; ++i) {
        const std::string example = i == 0 ? "cubefield" : "showcase";
        benchmark::RegisterBenchmark(("startup/ours/" + example).c_str(),
                                     [i](benchmark::State& state) { Run(state, cases[i]); })
            ->UseManualTime()
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("startup/peer/" + example).c_str(),
                                     [](benchmark::State& state) { Run(state, cases[2]); })
            ->UseManualTime()
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
