// How far the demo's time drifts from the music over a run, for both clocks at once: the tick
// clock (the player's default: the system's millisecond counter from the start) and the music
// clock (--clock music: the mixer's play position, run on with the ticks between its steps).
//
// One demo (one empty layer, no plug-in) plays the music through SDL2_mixer; a second demo takes
// the same music over, and the two are run frame after frame side by side, one under each clock.
// Each time the mixer reports a new position (it does so in steps of one mixing buffer, 46 ms
// for a stereo file at 44.1 kHz), that position is the reference: the drift of a clock is the
// time its demo told the plug-ins in that frame minus the reported position. Positive: the
// picture runs ahead of the music.
//
// Optional stalls stop the whole process (SIGSTOP from a child process, then SIGCONT), as a
// machine that stops a program for a moment does: the tick counter runs on, the audio does not.
//
//   bench_clock_drift --music FILE.mp3 [--seconds 60] [--stalls N] [--stall-ms 500] --out F.json
//
// The audio driver is SDL's choice (SDL_AUDIODRIVER). Writes one JSON object to F.json.
#include "player/core/demo.h"
#include "player/core/edit_playback.h"
#include "player/platform/sdl_music.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Settings {
    std::string music;
    std::string out;
    int seconds = 60;
    int stalls = 0;
    int stallMs = 500;
};

bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--music") {
            settings.music = value;
        } else if (name == "--out") {
            settings.out = value;
        } else if (name == "--seconds") {
            settings.seconds = std::atoi(value.c_str());
        } else if (name == "--stalls") {
            settings.stalls = std::atoi(value.c_str());
        } else if (name == "--stall-ms") {
            settings.stallMs = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    return !settings.music.empty() && !settings.out.empty() && settings.seconds > 0;
}

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A child that stops this process `stalls` times, evenly spread over `seconds`, for `stallMs`
// each. Returns its process id (0 when there are no stalls).
pid_t StartStalls(const Settings& settings) {
    if (settings.stalls <= 0) {
        return 0;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    const double start = MonotonicSeconds();
    for (int k = 1; k <= settings.stalls; ++k) {
        const double at = start + settings.seconds * k / (settings.stalls + 1.0);
        while (MonotonicSeconds() < at) {
            usleep(1000);
        }
        kill(parent, SIGSTOP);
        usleep(static_cast<useconds_t>(settings.stallMs) * 1000);
        kill(parent, SIGCONT);
    }
    _exit(0);
}

// The drift samples of one clock, in ms.
struct Drift {
    std::vector<double> samples;
    std::vector<double> times; // seconds into the run of each sample

    void Add(double seconds, double ms) {
        times.push_back(seconds);
        samples.push_back(ms);
    }
    // The median of the samples in the last second of the run.
    double AtEnd(double endSeconds) const {
        std::vector<double> last;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (times[i] >= endSeconds - 1.0) {
                last.push_back(samples[i]);
            }
        }
        if (last.empty()) {
            return NAN;
        }
        std::sort(last.begin(), last.end());
        return last[last.size() / 2];
    }
    double LargestMagnitude() const {
        double largest = 0.0;
        for (const double ms : samples) {
            largest = std::max(largest, std::fabs(ms));
        }
        return largest;
    }
};

// A figure for the JSON: null when there is none.
std::string Number(double value) {
    if (std::isnan(value)) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A demo folder of its own: an empty project and the music.
fs::path MakeDemoFolder(const Settings& settings) {
    const fs::path folder =
        fs::temp_directory_path() / ("quorin-drift-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(fs::absolute(settings.music), folder / kMusicFileName,
                  fs::copy_options::overwrite_existing);
    std::ofstream(folder / kProjectFileName)
        << "version2\n1\n0\n0\n\n\n\n\n\nDrift\n0\nmain\n-1\n0\n-1\n0\n100000\n-1\n";
    return folder;
}

// What one run measured.
struct Measurement {
    std::string driver; // SDL's audio driver
    long frames = 0;
    Drift ticks;
    Drift music;
    double wall = 0; // seconds
    double cpu = 0;  // seconds
};

// Plays the demo folder in the current directory under both clocks for `settings.seconds`.
Measurement Measure(const Settings& settings) {
    SDL_Init(SDL_INIT_TIMER);
    TSdlMusicOutput output;
    auto connect = [&output](TDemo& demo) {
        demo.Platform.Ticks = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
        demo.Platform.Music = &output;
    };
    TDemo ticks;
    connect(ticks);
    ticks.Start("0");
    TDemo music;
    connect(music);
    music.LoadProject(kProjectFileName);
    music.Music->ContinueFrom(*ticks.Music);
    music.StartClock();
    music.SetCurrentTime(0);
    TPlayback tickPlayback;
    TPlayback musicPlayback;
    musicPlayback.SetClockSource(TClockSource::Music);

    Measurement result;
    const pid_t staller = StartStalls(settings);
    const double start = MonotonicSeconds();
    const double cpuStart = CpuSeconds();
    int32_t lastReported = -1;
    double now = start;
    while ((now = MonotonicSeconds()) - start < settings.seconds) {
        int32_t reported = 0;
        const bool fresh = ticks.Music->PlayPosition(reported) && reported != lastReported;
        tickPlayback.RunFrame(ticks);
        musicPlayback.RunFrame(music);
        ++result.frames;
        if (fresh) {
            lastReported = reported;
            result.ticks.Add(now - start, ticks.CurrentTime() - reported);
            result.music.Add(now - start, music.CurrentTime() - reported);
        }
        SDL_Delay(2);
    }
    result.wall = MonotonicSeconds() - start;
    result.cpu = CpuSeconds() - cpuStart;
    if (staller != 0) {
        waitpid(staller, nullptr, 0);
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    result.driver = driver != nullptr ? driver : "none";
    return result;
}

// The JSON object to `out`, and one line on standard output.
void Report(const fs::path& out, const Settings& settings, const Measurement& m) {
    std::ofstream json(out);
    json << "{\"driver\": \"" << m.driver << "\", "
         << "\"seconds\": " << settings.seconds << ", \"stalls\": " << settings.stalls
         << ", \"stall_ms\": " << settings.stallMs << ", \"frames\": " << m.frames
         << ", \"reports\": " << m.ticks.samples.size() << ", \"wall_s\": " << m.wall
         << ", \"cpu_s\": " << m.cpu << ", "
         << "\"ticks\": {\"end_ms\": " << Number(m.ticks.AtEnd(m.wall))
         << ", \"largest_ms\": " << Number(m.ticks.LargestMagnitude()) << "}, "
         << "\"music\": {\"end_ms\": " << Number(m.music.AtEnd(m.wall))
         << ", \"largest_ms\": " << Number(m.music.LargestMagnitude()) << "}}\n";
    std::printf("%s: ticks %+.0f ms (largest %.0f), music %+.0f ms (largest %.0f) after %.1f s\n",
                m.driver.c_str(), m.ticks.AtEnd(m.wall), m.ticks.LargestMagnitude(),
                m.music.AtEnd(m.wall), m.music.LargestMagnitude(), m.wall);
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: %s --music FILE.mp3 --out FILE.json [--seconds 60] "
                     "[--stalls N] [--stall-ms 500]\n",
                     argv[0]);
        return 64;
    }
    const fs::path folder = MakeDemoFolder(settings);
    const fs::path out = fs::absolute(settings.out);
    fs::current_path(folder);
    const Measurement measured = Measure(settings);
    Report(out, settings, measured);
    fs::current_path(fs::temp_directory_path());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
