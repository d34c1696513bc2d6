// The soundtrack: the analysis a frame asks for against the FFT library's own transform of the
// same window (the floor), and decoding a five-minute soundtrack against ffmpeg decoding it to
// raw floats. The report sets a frame's analysis against the cube field's frame (goal: below
// 2 % in CPU time) and ours against ffmpeg's decoding (goal: at most 1.0 ×, CPU time).
//
// Tables, series and cases:
//   audio-frame/ours/...   one frame's questions as an audio-reactive plug-in asks them: every
//                          spectrum layout, the waveform, the level and the onset; frames in
//                          order at 60 a second, and a jump before every frame.
//   audio-frame/floor/...  the FFT library's transform of one window as the analysis makes it:
//                          2048 real samples, the same Blackman window (computed once), the
//                          same plan (FFTW_ESTIMATE, out of place, aligned buffers) made once,
//                          and the magnitudes of its 1,024 bins.
//   audio-decode/ours/...  DecodeSoundtrack of five minutes of MP3 and of Ogg Vorbis, mono at
//                          44.1 kHz (the process's CPU time, all threads).
//   audio-decode/peer/...  `ffmpeg -i FILE -f f32le -` of the same file, its output thrown away;
//                          its CPU time (user and system, from wait4) is the counter child_cpu.
//   audio-analyse/ours/five minutes  the whole analysis of five decoded minutes, as the
//                          background work does once before the first question.
#include "bench/bench_common.h"
#include "player/core/audio_analysis.h"
#include "player/core/audio_decode.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fftw3.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kFrameMs = 1000.0 / 60;

// Made-up music: a chord that changes every two seconds and a click on every beat at 128 BPM.
std::vector<float> Music(double seconds) {
    std::vector<float> samples(static_cast<size_t>(seconds * kSoundtrackRate));
    const double beat = 60.0 / 128;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kSoundtrackRate;
        const double root = 110.0 * std::pow(2.0, static_cast<int>(t / 2) % 5 / 12.0);
        double value = 0.2 * std::sin(2 * M_PI * root * t) +
                       0.1 * std::sin(2 * M_PI * root * 1.5 * t) +
                       0.05 * std::sin(2 * M_PI * root * 4 * t);
        const double into = std::fmod(t, beat);
        value += into < 0.01 ? 0.5 * std::sin(2 * M_PI * 2000 * into) * (1 - into / 0.01) : 0.0;
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

// Five minutes of the music in `format`, written once into `folder` as `name`.
fs::path WriteMusic(const fs::path& folder, const char* name, int format) {
    const fs::path file = folder / name;
    const std::vector<float> music = Music(300);
    SF_INFO info{};
    info.samplerate = kSoundtrackRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (out == nullptr) {
        std::fprintf(stderr, "bench_audio: cannot write %s: %s\n", name, sf_strerror(nullptr));
        return {};
    }
    // In pieces: the encoders take a few thousand frames at a time.
    for (size_t at = 0; at < music.size(); at += 4096) {
        sf_writef_float(out, music.data() + at,
                        static_cast<sf_count_t>(std::min<size_t>(4096, music.size() - at)));
    }
    sf_close(out);
    return file;
}

const TAudioAnalysis& MinuteAnalysis() {
    static const TAudioAnalysis analysis(Music(60));
    return analysis;
}

// Every question of one frame at `timeMs`.
void AskFrame(const TAudioAnalysis& analysis, double timeMs, std::vector<float>& values) {
    for (const TSpectrumLayout layout :
         {TSpectrumLayout::Analyser, TSpectrumLayout::Fft, TSpectrumLayout::FftSmoothed,
          TSpectrumLayout::FftIntegrated}) {
        analysis.Spectrum(timeMs, layout, values.data(), 1024);
    }
    analysis.Waveform(timeMs, values.data(), 512);
    float rms = 0;
    float peak = 0;
    analysis.Level(timeMs, rms, peak);
    double last = 0;
    float strength = 0;
    float phase = 0;
    analysis.Onset(timeMs, last, strength, phase);
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(rms + peak + strength + phase);
}

void AnalysisInOrder(benchmark::State& state) {
    const TAudioAnalysis& analysis = MinuteAnalysis();
    std::vector<float> values(1024);
    double timeMs = 0;
    for (auto _ : state) {
        AskFrame(analysis, timeMs, values);
        timeMs = timeMs + kFrameMs > 59000 ? 0 : timeMs + kFrameMs;
    }
}

void AnalysisJumping(benchmark::State& state) {
    const TAudioAnalysis& analysis = MinuteAnalysis();
    std::vector<float> values(1024);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0, 59000);
    for (auto _ : state) {
        AskFrame(analysis, anywhere(random), values);
    }
}

// The floor: one window through the FFT library as the analysis sets it up, plan made once.
void FftFloor(benchmark::State& state) {
    constexpr int kSize = kAnalysisFftSize;
    float* input = fftwf_alloc_real(kSize);
    fftwf_complex* output = fftwf_alloc_complex(kSize / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, input, output, FFTW_ESTIMATE);
    std::vector<float> window(kSize);
    for (int n = 0; n < kSize; ++n) {
        const double x = 2.0 * M_PI * n / kSize;
        window[static_cast<size_t>(n)] =
            static_cast<float>(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
    }
    const std::vector<float> music = Music(60);
    std::vector<float> magnitudes(kFftBins);
    size_t first = 0;
    for (auto _ : state) {
        for (int n = 0; n < kSize; ++n) {
            input[n] = music[first + static_cast<size_t>(n)] * window[static_cast<size_t>(n)];
        }
        fftwf_execute(plan);
        for (int i = 0; i < kFftBins; ++i) {
            magnitudes[static_cast<size_t>(i)] =
                std::sqrt(output[i][0] * output[i][0] + output[i][1] * output[i][1]);
        }
        benchmark::DoNotOptimize(magnitudes.data());
        first = first + kAnalysisStep + kSize > music.size() ? 0 : first + kAnalysisStep;
    }
    fftwf_destroy_plan(plan);
    fftwf_free(input);
    fftwf_free(output);
}

void DecodeOurs(benchmark::State& state, const fs::path& file) {
    for (auto _ : state) {
        TDecodedSoundtrack decoded;
        std::string error;
        if (!DecodeSoundtrack(file.string(), decoded, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(decoded.mono.data());
    }
}

// ffmpeg decoding `file` to raw floats on its standard output (sent to /dev/null); the wall
// time is the iteration's, ffmpeg's own CPU time the counter child_cpu.
void DecodeFfmpeg(benchmark::State& state, const fs::path& file) {
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("ffmpeg", "ffmpeg", "-v", "quiet", "-nostdin", "-i", file.c_str(), "-f", "f32le",
                   "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    state.counters["child_cpu"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void AnalyseFiveMinutes(benchmark::State& state) {
    const std::vector<float> music = Music(300);
    for (auto _ : state) {
        const TAudioAnalysis analysis(music);
        benchmark::DoNotOptimize(&analysis);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::ScratchDir scratch;
    MinuteAnalysis();
    benchmark::RegisterBenchmark("audio-frame/ours/frames in order at 60 a second", AnalysisInOrder)
        ->MinTime(0.1)
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("audio-frame/floor/frames in order at 60 a second", FftFloor)
        ->MinTime(0.1)
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("audio-frame/ours/a jump before every frame", AnalysisJumping)
        ->MinTime(0.1)
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("audio-frame/floor/a jump before every frame", FftFloor)
        ->MinTime(0.1)
        ->MeasureProcessCPUTime();

    static const struct {
        const char* name;
        const char* file;
        int format;
    } kinds[] = {{"five minutes of MP3", "five.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
                 {"five minutes of Ogg Vorbis", "five.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
    static std::vector<fs::path> files;
    for (const auto& kind : kinds) {
        files.push_back(WriteMusic(scratch.Path(), kind.file, kind.format));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].empty()) {
            continue;
        }
        const fs::path file = files[i];
        benchmark::RegisterBenchmark((std::string("audio-decode/ours/") + kinds[i].name).c_str(),
                                     [file](benchmark::State& state) { DecodeOurs(state, file); })
            ->Iterations(1)
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("audio-decode/peer/") + kinds[i].name).c_str(),
                                     [file](benchmark::State& state) { DecodeFfmpeg(state, file); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("audio-analyse/ours/five minutes", AnalyseFiveMinutes)
        ->Iterations(1)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
