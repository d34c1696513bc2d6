// Start-up: from process start to the first frame of each example demo, and to the first frame
// that shows the demo's content.
//
// The example is copied to a scratch folder and given one more instance, of benchstamp, and one
// more layer, after the demo's own, whose one block covers the whole timeline and whose one line
// calls benchstamp's "content". benchstamp stamps the first setTimeDLL (the player calls it at
// the start of every frame and never while loading: the start of the first frame) and the first
// "content" call (the first frame that runs the layers, once the demo's own layers have drawn).
// A stamp holds the monotonic clock and the process's CPU time (bench/stamp.h). The clock here
// is read just before the fork; the process is ended once the stamp asked for is there. The
// player itself is not changed. Runs with SDL's offscreen video driver unless another is given,
// and the dummy audio driver.
//
// Cases: "EXAMPLE, first frame" and "EXAMPLE, first content frame". Series:
//   ours  QuorinPlayerSmall on the example.
//   peer  minimal_window: the same window and GL context with nothing else, stamped the same
//         way; its content frame is its first frame 250 ms after its first, the soonest a
//         demo's layers may run (the timeline runs none in the first 250 ms of its clock).
//   peer-flushing  minimal_window --flush: the same, flushing every frame before its swap as
//         the player's frame loop does (no goal is set against it).
// In a window system (SDL_VIDEODRIVER=x11 given, e.g. under xvfb-run) the cases are named
// "startup-x11/..." instead: there every buffer swap hands the frame to the renderer, the bare
// window's included, while SDL's offscreen driver swaps a pbuffer, which renders nothing.
// The wall time is the benchmark's time; the child's CPU time up to the stamp is the counter
// "child_cpu" (seconds, averaged over the launches); for the player's content frame, the CPU time
// that frame itself took up to the stamp is "child_frame_cpu".
//
// The soundtrack's analysis, which runs beside the load, is set against none in the table
// "audio-startup" (SDL's offscreen driver only): "ours" is the player as it is, "peer" the
// player with QUORIN_BENCH_NO_ANALYSIS set, which leaves the analysis out; cases are the
// first content frame of the cube field (no plug-in asks for the analysis) and of the
// showpiece (shaders read the spectrum from its first frame on, so that frame waits for it).
#include "bench/bench_common.h"
#include "bench/stamp.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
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

// Adds the instance "stamp" of benchstamp and, after the demo's layers, a layer that calls its
// "content" over the whole timeline. The header is: an optional "version2", three integers (the
// second the last index of the data stack), the data stack, five text lines; then the last layer
// index. The instance section ends the file: its count line I is followed by I + 1 name pairs.
bool AddStamps(const fs::path& project) {
    std::vector<std::string> lines = ReadLines(project);
    const int n = static_cast<int>(lines.size());
    size_t header = !lines.empty() && lines[0] == "version2" ? 1 : 0;
    if (header + 3 > lines.size()) {
        return false;
    }
    const size_t layerCount =
        header + 3 + static_cast<size_t>(std::stoi(lines[header + 1]) + 1) + 5;
    int instanceCount = -1;
    for (int pairs = 1; 2 * pairs < n; ++pairs) {
        const int countLine = n - 1 - 2 * pairs;
        if (lines[static_cast<size_t>(countLine)] == std::to_string(pairs - 1)) {
            instanceCount = countLine;
            break;
        }
    }
    if (instanceCount < 0 || layerCount >= static_cast<size_t>(instanceCount)) {
        return false;
    }
    lines[static_cast<size_t>(instanceCount)] =
        std::to_string(std::stoi(lines[static_cast<size_t>(instanceCount)]) + 1);
    lines.push_back("stamp");
    lines.push_back("benchstamp");
    lines.insert(lines.begin() + instanceCount,
                 {"stamp", "0", "0", "-1", "stamp content", "0", "1000000"});
    lines[layerCount] = std::to_string(std::stoi(lines[layerCount]) + 1);
    std::ofstream out(project, std::ios::binary);
    for (const std::string& line : lines) {
        out << line << "\r\n";
    }
    return true;
}

struct Stamp {
    double wallSeconds = -1;     // from just before the fork
    double cpuSeconds = -1;      // the child's, all threads
    double frameCpuSeconds = -1; // the child's during the stamped frame, when the stamp says
};

// Runs `program` (with `argument` when not null, and the variable `environment`, "NAME=value",
// when not null) in `workDir` until `stampVariable`'s file appears.
Stamp TimeTo(const std::string& program, const char* argument, const char* environment,
             const fs::path& workDir, const char* stampVariable, const fs::path& stamp) {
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
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUORIN_MESSAGES", "stderr", 1);
        setenv(stampVariable, stamp.c_str(), 1);
        if (environment != nullptr) {
            putenv(const_cast<char*>(environment));
        }
        execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    Stamp result;
    const int64_t deadline = start + 30LL * 1000000000LL;
    while (MonotonicNanoseconds() < deadline) {
        std::ifstream in(stamp);
        long long wall = 0, cpu = 0;
        if (in >> wall >> cpu) {
            result.wallSeconds = static_cast<double>(wall - start) / 1e9;
            result.cpuSeconds = static_cast<double>(cpu) / 1e9;
            if (long long frameStart = 0; in >> frameStart) {
                result.frameCpuSeconds = static_cast<double>(cpu - frameStart) / 1e9;
            }
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return result; // ended before the stamp
        }
        // The stamp holds its own times, so how soon it is seen changes no figure; looking often
        // would take a processor from the launched program (every 200 us cost it 10-20 % more
        // CPU time to its first content frame on 2 processors).
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return result;
}

struct StartupCase {
    std::string program;
    fs::path workDir;
    fs::path stamp;
    const char* argument = nullptr;    // the one argument given, if any
    const char* environment = nullptr; // one more variable, "NAME=value", if any
};

void Run(benchmark::State& state, const StartupCase& c, const char* stampVariable) {
    double cpu = 0;
    double frameCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        const Stamp stamp =
            TimeTo(c.program, c.argument, c.environment, c.workDir, stampVariable, c.stamp);
        if (stamp.wallSeconds < 0) {
            state.SkipWithError("no stamp");
            return;
        }
        state.SetIterationTime(stamp.wallSeconds);
        cpu += stamp.cpuSeconds;
        if (stamp.frameCpuSeconds >= 0) {
            frameCpu += stamp.frameCpuSeconds;
            ++frames;
        }
    }
    state.counters["child_cpu"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    if (frames > 0) {
        state.counters["child_frame_cpu"] = frameCpu / frames;
    }
}

std::vector<StartupCase>& Cases() {
    static std::vector<StartupCase> cases;
    return cases;
}

// The example copied into `scratch` with the stamps added; empty when its project has no layer
// or instance section.
fs::path StageExample(const fs::path& scratch, const std::string& example) {
    const fs::path work = scratch / example;
    fs::copy(bench::BuildDir() / "examples" / example, work, fs::copy_options::recursive);
    for (const char* file : {"benchstamp.so", "benchstamp.inf"}) {
        fs::copy_file(bench::BuildDir() / "plugins" / file, work / "plugins" / file);
    }
    return AddStamps(work / "demo.dmo") ? work : fs::path();
}

void Register(const std::string& name, size_t index, const char* stampVariable) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [index, stampVariable](benchmark::State& state) {
                                     Run(state, Cases()[index], stampVariable);
                                 })
        ->UseManualTime()
        ->Iterations(4)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::ScratchDir scratch;
    const std::string player = (bench::BuildDir() / "QuorinPlayerSmall").string();
    const std::string minimal = (bench::BuildDir() / "bench" / "minimal_window").string();
    // 0 to 2: the examples; 3 and 4: the minimal window, flushing or not; 5 and 6: the cube
    // field and the showpiece without the analysis.
    std::vector<StartupCase>& cases = Cases();
    const char* examples[] = {"cubefield", "showcase", "showpiece"};
    for (const std::string example : examples) {
        const fs::path work = StageExample(scratch.Path(), example);
        if (work.empty()) {
            std::fprintf(stderr, "bench_startup: no layer or instance section in %s\n",
                         example.c_str());
            return 1;
        }
        cases.push_back({player, work, scratch.Path() / (example + ".stamp")});
    }
    cases.push_back({minimal, scratch.Path(), scratch.Path() / "minimal.stamp"});
    cases.push_back({minimal, scratch.Path(), scratch.Path() / "minimal.stamp", "--flush"});
    for (const size_t example : {0, 2}) {
        StartupCase without = cases[example];
        without.environment = "QUORIN_BENCH_NO_ANALYSIS=1";
        cases.push_back(without);
    }

    const struct {
        const char* name;
        const char* variable;
    } moments[] = {{"first frame", kFirstFrameStamp}, {"first content frame", kContentStamp}};
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool x11 = driver != nullptr && std::string(driver) == "x11";
    const std::string table = x11 ? "startup-x11/" : "startup/";
    for (size_t i = 0; i < 2; ++i) {
        for (const auto& moment : moments) {
            const std::string name = std::string(examples[i]) + ", " + moment.name;
            Register(table + "ours/" + name, i, moment.variable);
            Register(table + "peer/" + name, 3, moment.variable);
            Register(table + "peer-flushing/" + name, 4, moment.variable);
        }
    }
    if (!x11) {
        for (const size_t i : {0, 2}) {
            const std::string name = std::string(examples[i]) + ", first content frame";
            Register("audio-startup/ours/" + name, i, kContentStamp);
            Register("audio-startup/peer/" + name, i == 0 ? 5 : 6, kContentStamp);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
