// The soundtrack's analysis: spectrum, waveform, loudness and onsets at any demo time, each a
// function of the decoded samples and the time alone. Two runs, a seek, a range of captured
// frames and every process of a parallel capture read the same values at the same time.
//
// Time grid: the sample at t ms is floor(t * 44100 / 1000). Spectra and onsets are computed on
// steps of 1024 samples; the step at t is the one holding t's sample, and its spectrum is that
// of the 2048 samples before the step starts (samples before 0 or past the end are silence).
// The smoothed and integrated forms run over those steps from the start, never over drawn
// frames. Past the end of the soundtrack the steps go on with silence for six seconds, and then
// every value stays as it is.
//
// Spectrum layouts (the QUORIN_SPECTRUM_* values of the plug-in SDK):
// - Analyser: 512 values, a Web Audio analyser's byte frequency data over 255: FFT size 2048,
//   Blackman window, magnitudes over 2048 smoothed 0.8 from step to step, -100 dB to -30 dB
//   mapped to 0..255 and cut there. Bin i is i * 44100 / 2048 Hz.
// - FFT: 1,024 magnitudes of the same transform, scaled so that a sine of amplitude A on a bin
//   reads A there.
// - FFT smoothed: the FFT form smoothed 0.9 from step to step (s = 0.9 s + 0.1 m).
// - FFT integrated: the running sum of the FFT form over the steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

inline constexpr int32_t kAnalysisFftSize = 2048;
inline constexpr int32_t kAnalysisStep = 1024;
inline constexpr int32_t kAnalyserBins = 512;
inline constexpr int32_t kFftBins = 1024;
inline constexpr int32_t kWaveformSamples = 512;
inline constexpr int32_t kLevelSamples = 1024;

enum class TSpectrumLayout : int32_t { Analyser = 0, Fft = 1, FftSmoothed = 2, FftIntegrated = 3 };

struct TOnset {
    int64_t step = 0;
    float strength = 0; // 0 to 1: the spectral flux over the soundtrack's largest
};

class TAudioAnalysis {
public:
    // Analyses `mono` (kSoundtrackRate samples a second). Takes a while for a long soundtrack
    // (one transform per step); `cancel`, when set, ends it early with Cancelled() true.
    explicit TAudioAnalysis(std::vector<float> mono, const std::atomic<bool>* cancel = nullptr);
    ~TAudioAnalysis();
    TAudioAnalysis(const TAudioAnalysis&) = delete;
    TAudioAnalysis& operator=(const TAudioAnalysis&) = delete;

    bool Cancelled() const { return cancelled_; }

    // The values at `timeMs` (ms of the demo). Each writes at most `count` values and returns
    // how many it wrote; an unknown layout writes none.
    int32_t Spectrum(double timeMs, TSpectrumLayout layout, float* values, int32_t count) const;
    // The 512 samples before t's sample, -1 to 1.
    int32_t Waveform(double timeMs, float* samples, int32_t count) const;
    // Root mean square and peak of the 1024 samples before t's sample.
    void Level(double timeMs, float& rms, float& peak) const;
    // The last onset at or before t (its step's start in ms, -1 for none) and its strength, and
    // the beat's phase at t (0 on a beat, rising to 1 before the next; 0 when no tempo is found).
    void Onset(double timeMs, double& lastOnsetMs, float& strength, float& phase) const;

    // The tempo found in the onsets, beats a minute (0: none).
    double BeatsPerMinute() const;
    const std::vector<TOnset>& Onsets() const { return onsets_; }
    const std::vector<float>& Samples() const { return mono_; }
    int64_t SampleAt(double timeMs) const;
    int64_t StepAt(double timeMs) const;
    double StepStartMs(int64_t step) const;

private:
    struct TFft;
    // The FFT form of step `step` into `magnitudes` (kFftBins); also the analyser's linear
    // magnitudes into `analyser` when given (kAnalyserBins).
    void Transform(int64_t step, float* magnitudes, float* analyser) const;
    void Build(const std::atomic<bool>* cancel);
    void FindOnsets(const std::vector<float>& flux);
    void FindTempo();
    // The smoothed and integrated forms at `step`, through the last one asked when it helps.
    void RunningForms(int64_t step) const;

    std::vector<float> mono_;
    int64_t steps_ = 0;             // steps with values; later ones read as the last
    std::vector<uint8_t> analyser_; // kAnalyserBins bytes a step
    // The running forms after every kCheckpoint-th step.
    std::vector<float> smoothedAt_;
    std::vector<float> integratedAt_;
    std::vector<TOnset> onsets_;
    double beatPeriodSteps_ = 0; // 0: no tempo
    double beatOffsetSteps_ = 0;
    bool cancelled_ = false;

    std::unique_ptr<TFft> fft_;
    mutable std::mutex cacheLock_;
    mutable int64_t cachedStep_ = -1;
    mutable std::vector<float> cachedSmoothed_;
    mutable std::vector<float> cachedIntegrated_;
    mutable std::vector<float> scratch_;
};
