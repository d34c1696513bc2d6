// The soundtrack: the analysis a frame asks for against the FFT library's own transform of the
// same window (the floor), and decoding a five-minute soundtrack against ffmpeg decoding it to
// raw floats. Goals: the analysis of a frame below 2 % of the cube field's frame (CPU time);
// decoding at most 1.0 × ffmpeg.
#include "player/core/audio_analysis.h"
#include "player/core/audio_decode.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

const fs::path& FiveMinuteOgg() {
    static const fs::path path = [] {
        const fs::path file =
            fs::temp_directory_path() / ("quorin-bench-" + std::to_string(::getpid()) + ".ogg");
        const std::vector<float> music = Music(300);
        SF_INFO info{};
        info.samplerate = kSoundtrackRate;
        info.channels = 1;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        // In pieces: the Vorbis encoder takes a few thousand frames at a time.
        for (size_t at = 0; at < music.size(); at += 4096) {
            sf_writef_float(out, music.data() + at,
                            static_cast<sf_count_t>(std::min<size_t>(4096, music.size() - at)));
        }
        sf_close(out);
        std::atexit([] {
            fs::remove(fs::temp_directory_path() /
                       ("quorin-bench-" + std::to_string(::getpid()) + ".ogg"));
        });
        return file;
    }();
    return path;
}

// One frame's questions at 60 frames a second, as an audio-reactive plug-in asks them: every
// spectrum layout, the waveform, the level and the onset.
void BM_AnalysisFrame(benchmark::State& state) {
    const TAudioAnalysis analysis(Music(60));
    std::vector<float> values(1024);
    double timeMs = 0;
    for (auto _ : state) {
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
        timeMs += 1000.0 / 60;
        if (timeMs > 59000) {
            timeMs = 0;
        }
    }
}
BENCHMARK(BM_AnalysisFrame)->Repetitions(9)->MinTime(0.1)->ReportAggregatesOnly(true);

// The floor: FFTW's transform of one 2048-sample window, windowed, plan made once.
void BM_FftFloor(benchmark::State& state) {
    float* input = fftwf_alloc_real(2048);
    fftwf_complex* output = fftwf_alloc_complex(1025);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(2048, input, output, FFTW_ESTIMATE);
    const std::vector<float> music = Music(1);
    for (auto _ : state) {
        for (int n = 0; n < 2048; ++n) {
            input[n] =
                music[static_cast<size_t>(n)] * (0.42f - 0.5f * std::cos(2 * M_PI * n / 2048));
        }
        fftwf_execute(plan);
        benchmark::DoNotOptimize(output[5][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(input);
    fftwf_free(output);
}
BENCHMARK(BM_FftFloor)->Repetitions(9)->MinTime(0.1)->ReportAggregatesOnly(true);

void BM_DecodeFiveMinutesOurs(benchmark::State& state) {
    const std::string path = FiveMinuteOgg().string();
    for (auto _ : state) {
        TDecodedSoundtrack decoded;
        std::string error;
        if (!DecodeSoundtrack(path, decoded, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(decoded.mono.data());
    }
}
BENCHMARK(BM_DecodeFiveMinutesOurs)
    ->Repetitions(5)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

void BM_DecodeFiveMinutesFfmpeg(benchmark::State& state) {
    const std::string command =
        "ffmpeg -v quiet -nostdin -i '" + FiveMinuteOgg().string() + "' -f f32le -y /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}
BENCHMARK(BM_DecodeFiveMinutesFfmpeg)
    ->Repetitions(5)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

// The analysis of the decoded five minutes, done once in the background before the first
// question.
void BM_AnalyseFiveMinutes(benchmark::State& state) {
    const std::vector<float> music = Music(300);
    for (auto _ : state) {
        const TAudioAnalysis analysis(music);
        benchmark::DoNotOptimize(&analysis);
    }
}
BENCHMARK(BM_AnalyseFiveMinutes)
    ->Repetitions(3)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
