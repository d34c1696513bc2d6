#include "player/core/audio_analysis.h"

#include "player/core/audio_decode.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kCheckpoint = 16; // steps between two stored states of the running forms
constexpr int64_t kTailSteps = 6 * kSoundtrackRate / kAnalysisStep; // six seconds of silence
constexpr float kAnalyserSmoothing = 0.8f;
constexpr float kFftSmoothing = 0.9f;
constexpr double kMinDecibels = -100.0;
constexpr double kMaxDecibels = -30.0;

// FFTW's planner is not thread-safe; its plans, once made, are.
std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

// One step of the running forms. Kept out of line so that the build and the later reads run the
// same instructions and get the same bits.
[[gnu::noinline]] void RunStep(const float* magnitudes, float* smoothed, float* integrated) {
    for (int32_t i = 0; i < kFftBins; ++i) {
        smoothed[i] = kFftSmoothing * smoothed[i] + (1.0f - kFftSmoothing) * magnitudes[i];
        integrated[i] += magnitudes[i];
    }
}

// Spectral flux: how much louder the bins got, on a compressed scale, as the mean over the
// octaves of the spectrum (bins 1, 2-3, 4-7, ... 512-1023) of each octave's mean rise. Each
// octave weighs the same, so a kick drum's few low bins count as much as a hi-hat's hundreds and
// the beat is not drowned by what plays between its beats. `compressed` holds the previous
// step's compressed bins and receives this step's.
float SpectralFlux(const float* magnitudes, float* compressed) {
    constexpr int32_t kOctaves = 10;
    double flux = 0;
    for (int32_t octave = 0; octave < kOctaves; ++octave) {
        const int32_t first = 1 << octave;
        double rise = 0;
        for (int32_t i = first; i < 2 * first; ++i) {
            const float c = std::log1p(1000.0f * magnitudes[i]);
            rise += std::max(0.0f, c - compressed[i]);
            compressed[i] = c;
        }
        flux += rise / first;
    }
    return static_cast<float>(flux / kOctaves);
}

} // namespace

struct TAudioAnalysis::TFft {
    TFft() {
        input = fftwf_alloc_real(kAnalysisFftSize);
        output = fftwf_alloc_complex(kAnalysisFftSize / 2 + 1);
        std::lock_guard<std::mutex> hold(PlannerLock());
        // Estimated, never measured: every process then runs the same algorithm and gets the
        // same bits.
        plan = fftwf_plan_dft_r2c_1d(kAnalysisFftSize, input, output, FFTW_ESTIMATE);
        window.resize(kAnalysisFftSize);
        double sum = 0;
        for (int32_t n = 0; n < kAnalysisFftSize; ++n) {
            const double x = 2.0 * M_PI * n / kAnalysisFftSize;
            window[n] = static_cast<float>(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
            sum += window[n];
        }
        amplitudeScale = static_cast<float>(2.0 / sum);
    }
    ~TFft() {
        {
            std::lock_guard<std::mutex> hold(PlannerLock());
            fftwf_destroy_plan(plan);
        }
        fftwf_free(input);
        fftwf_free(output);
    }
    TFft(const TFft&) = delete;
    TFft& operator=(const TFft&) = delete;

    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;
    std::vector<float> window;
    float amplitudeScale = 0;
};

TAudioAnalysis::TAudioAnalysis(std::vector<float> mono, const std::atomic<bool>* cancel)
    : mono_(std::move(mono)), fft_(std::make_unique<TFft>()) {
    Build(cancel);
}

TAudioAnalysis::~TAudioAnalysis() = default;

int64_t TAudioAnalysis::SampleAt(double timeMs) const {
    const double sample = std::floor(timeMs * kSoundtrackRate / 1000.0);
    constexpr double kLimit = 9.0e15;
    return static_cast<int64_t>(std::clamp(sample, -kLimit, kLimit));
}

int64_t TAudioAnalysis::StepAt(double timeMs) const {
    const int64_t sample = SampleAt(timeMs);
    const int64_t step = sample < 0 ? 0 : sample / kAnalysisStep;
    return std::min(step, steps_ - 1);
}

double TAudioAnalysis::StepStartMs(int64_t step) const {
    return static_cast<double>(step * kAnalysisStep) * 1000.0 / kSoundtrackRate;
}

void TAudioAnalysis::Transform(int64_t step, float* magnitudes, float* analyser) const {
    const int64_t first = step * kAnalysisStep - kAnalysisFftSize;
    const int64_t size = static_cast<int64_t>(mono_.size());
    if (first >= size) {
        std::fill(magnitudes, magnitudes + kFftBins, 0.0f);
        if (analyser != nullptr) {
            std::fill(analyser, analyser + kAnalyserBins, 0.0f);
        }
        return;
    }
    for (int64_t n = 0; n < kAnalysisFftSize; ++n) {
        const int64_t at = first + n;
        const float sample = at >= 0 && at < size ? mono_[static_cast<size_t>(at)] : 0.0f;
        fft_->input[n] = sample * fft_->window[static_cast<size_t>(n)];
    }
    fftwf_execute(fft_->plan);
    for (int32_t i = 0; i < kFftBins; ++i) {
        const float re = fft_->output[i][0];
        const float im = fft_->output[i][1];
        const float magnitude = std::sqrt(re * re + im * im);
        magnitudes[i] = magnitude * fft_->amplitudeScale;
        if (analyser != nullptr && i < kAnalyserBins) {
            analyser[i] = magnitude / static_cast<float>(kAnalysisFftSize);
        }
    }
}

void TAudioAnalysis::Build(const std::atomic<bool>* cancel) {
    const int64_t size = static_cast<int64_t>(mono_.size());
    steps_ = (size + kAnalysisStep - 1) / kAnalysisStep + 2 + kTailSteps;
    analyser_.resize(static_cast<size_t>(steps_) * kAnalyserBins);
    const size_t checkpoints = static_cast<size_t>((steps_ + kCheckpoint - 1) / kCheckpoint);
    smoothedAt_.resize(checkpoints * kFftBins);
    integratedAt_.resize(checkpoints * kFftBins);

    std::vector<float> magnitudes(kFftBins);
    std::vector<float> linear(kAnalyserBins);
    std::vector<float> analyserSmoothed(kAnalyserBins, 0.0f);
    std::vector<float> smoothed(kFftBins, 0.0f);
    std::vector<float> integrated(kFftBins, 0.0f);
    std::vector<float> compressed(kFftBins, 0.0f);
    std::vector<float> flux(static_cast<size_t>(steps_), 0.0f);
    const double byteScale = 255.0 / (kMaxDecibels - kMinDecibels);
    for (int64_t k = 0; k < steps_; ++k) {
        if ((k & 255) == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return;
        }
        Transform(k, magnitudes.data(), linear.data());
        uint8_t* bytes = analyser_.data() + static_cast<size_t>(k) * kAnalyserBins;
        for (int32_t i = 0; i < kAnalyserBins; ++i) {
            analyserSmoothed[i] =
                kAnalyserSmoothing * analyserSmoothed[i] + (1.0f - kAnalyserSmoothing) * linear[i];
            const double decibels =
                analyserSmoothed[i] > 0 ? 20.0 * std::log10(analyserSmoothed[i]) : kMinDecibels;
            const double scaled = std::floor(byteScale * (decibels - kMinDecibels));
            bytes[i] = static_cast<uint8_t>(std::clamp(scaled, 0.0, 255.0));
        }
        RunStep(magnitudes.data(), smoothed.data(), integrated.data());
        if (k % kCheckpoint == 0) {
            const size_t at = static_cast<size_t>(k / kCheckpoint) * kFftBins;
            std::copy(smoothed.begin(), smoothed.end(), smoothedAt_.begin() + at);
            std::copy(integrated.begin(), integrated.end(), integratedAt_.begin() + at);
        }
        flux[static_cast<size_t>(k)] = SpectralFlux(magnitudes.data(), compressed.data());
    }
    FindOnsets(flux);
    FindTempo();
}

void TAudioAnalysis::FindOnsets(const std::vector<float>& flux) {
    const float largest = flux.empty() ? 0.0f : *std::max_element(flux.begin(), flux.end());
    if (!(largest > 0)) {
        return;
    }
    const int64_t count = static_cast<int64_t>(flux.size());
    constexpr int64_t kAround = 16; // steps each side for the local mean: 0.37 s
    constexpr int64_t kGap = 4;     // steps at least between two onsets: 93 ms
    int64_t last = -kGap;
    for (int64_t k = 0; k < count; ++k) {
        const float value = flux[static_cast<size_t>(k)];
        double sum = 0;
        const int64_t from = std::max<int64_t>(0, k - kAround);
        const int64_t to = std::min(count - 1, k + kAround);
        for (int64_t j = from; j <= to; ++j) {
            sum += flux[static_cast<size_t>(j)];
        }
        const double threshold = 1.5 * sum / static_cast<double>(to - from + 1) + 0.05 * largest;
        bool peak = value > threshold;
        for (int64_t j = std::max<int64_t>(0, k - 2); peak && j <= std::min(count - 1, k + 2);
             ++j) {
            const float other = flux[static_cast<size_t>(j)];
            peak = j < k ? value > other : value >= other;
        }
        if (peak && k - last >= kGap) {
            onsets_.push_back({k, std::min(1.0f, value / largest)});
            last = k;
        }
    }
}

void TAudioAnalysis::FindTempo() {
    if (onsets_.size() < 4) {
        return;
    }
    // The period whose phases the onsets share best: the length of the sum of the onsets as
    // unit vectors at the angle of their time in periods, weighted by their strength, over
    // their weight (1: every onset at one phase). Halves of a period fit as well as the period
    // does; a preference for 120 beats a minute (falling by an octave's distance) chooses among
    // them. The first six minutes tell the tempo.
    const double stepsPerMinute = 60.0 * kSoundtrackRate / kAnalysisStep;
    const double preferred = stepsPerMinute / 120.0;
    const int64_t lastStep = onsets_.front().step + static_cast<int64_t>(6 * stepsPerMinute);
    double bestScore = 0;
    double bestPeriod = 0;
    double bestAngle = 0;
    double bestAgreement = 0;
    double weight = 0;
    double squares = 0;
    for (double period = stepsPerMinute / 200.0; period <= stepsPerMinute / 60.0; period += 0.005) {
        double x = 0;
        double y = 0;
        weight = 0;
        squares = 0;
        for (const TOnset& onset : onsets_) {
            if (onset.step > lastStep) {
                break;
            }
            const double angle = 2.0 * M_PI * static_cast<double>(onset.step) / period;
            x += onset.strength * std::cos(angle);
            y += onset.strength * std::sin(angle);
            weight += onset.strength;
            squares += static_cast<double>(onset.strength) * onset.strength;
        }
        const double agreement = std::hypot(x, y) / weight;
        const double octaves = std::log2(period / preferred);
        const double score = agreement * std::exp(-0.5 * octaves * octaves);
        if (score > bestScore) {
            bestScore = score;
            bestPeriod = period;
            bestAngle = std::atan2(y, x);
            bestAgreement = agreement;
        }
    }
    // Onsets at random phases agree by chance: n onsets (their effective number, weighted)
    // reach an agreement R with n R^2 >= z at one period once in e^z. The periods tried give
    // about a thousand independent chances; at z = 12 chance gives a tempo to fewer than one
    // soundtrack in a hundred without a beat, and twelve onsets on one beat are enough.
    const double onsets = squares > 0 ? weight * weight / squares : 0;
    if (!(onsets * bestAgreement * bestAgreement >= 12.0)) {
        return;
    }
    beatPeriodSteps_ = bestPeriod;
    beatOffsetSteps_ = bestAngle / (2.0 * M_PI) * bestPeriod;
}

double TAudioAnalysis::BeatsPerMinute() const {
    return beatPeriodSteps_ > 0 ? 60.0 * kSoundtrackRate / kAnalysisStep / beatPeriodSteps_ : 0.0;
}

void TAudioAnalysis::RunningForms(int64_t step) const {
    const int64_t block = step / kCheckpoint;
    int64_t from = block * kCheckpoint;
    if (cachedStep_ >= 0 && cachedStep_ / kCheckpoint == block && cachedStep_ <= step) {
        from = cachedStep_;
    } else {
        const size_t at = static_cast<size_t>(block) * kFftBins;
        cachedSmoothed_.assign(smoothedAt_.begin() + at, smoothedAt_.begin() + at + kFftBins);
        cachedIntegrated_.assign(integratedAt_.begin() + at, integratedAt_.begin() + at + kFftBins);
    }
    scratch_.resize(kFftBins);
    for (int64_t k = from + 1; k <= step; ++k) {
        Transform(k, scratch_.data(), nullptr);
        RunStep(scratch_.data(), cachedSmoothed_.data(), cachedIntegrated_.data());
    }
    cachedStep_ = step;
}

int32_t TAudioAnalysis::Spectrum(double timeMs, TSpectrumLayout layout, float* values,
                                 int32_t count) const {
    if (values == nullptr || count <= 0 || cancelled_) {
        return 0;
    }
    const int64_t step = StepAt(timeMs);
    switch (layout) {
    case TSpectrumLayout::Analyser: {
        const int32_t n = std::min(count, kAnalyserBins);
        const uint8_t* bytes = analyser_.data() + static_cast<size_t>(step) * kAnalyserBins;
        for (int32_t i = 0; i < n; ++i) {
            values[i] = static_cast<float>(bytes[i]) / 255.0f;
        }
        return n;
    }
    case TSpectrumLayout::Fft: {
        const int32_t n = std::min(count, kFftBins);
        std::lock_guard<std::mutex> hold(cacheLock_);
        scratch_.resize(kFftBins);
        Transform(step, scratch_.data(), nullptr);
        std::copy(scratch_.begin(), scratch_.begin() + n, values);
        return n;
    }
    case TSpectrumLayout::FftSmoothed:
    case TSpectrumLayout::FftIntegrated: {
        const int32_t n = std::min(count, kFftBins);
        std::lock_guard<std::mutex> hold(cacheLock_);
        RunningForms(step);
        const std::vector<float>& form =
            layout == TSpectrumLayout::FftSmoothed ? cachedSmoothed_ : cachedIntegrated_;
        std::copy(form.begin(), form.begin() + n, values);
        return n;
    }
    }
    return 0;
}

int32_t TAudioAnalysis::Waveform(double timeMs, float* samples, int32_t count) const {
    if (samples == nullptr || count <= 0 || cancelled_) {
        return 0;
    }
    const int32_t n = std::min(count, kWaveformSamples);
    const int64_t end = SampleAt(timeMs);
    const int64_t size = static_cast<int64_t>(mono_.size());
    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = end - kWaveformSamples + i;
        samples[i] =
            at >= 0 && at < size ? std::clamp(mono_[static_cast<size_t>(at)], -1.0f, 1.0f) : 0.0f;
    }
    return n;
}

void TAudioAnalysis::Level(double timeMs, float& rms, float& peak) const {
    rms = 0;
    peak = 0;
    const int64_t at = SampleAt(timeMs);
    const int64_t end = std::min(at, static_cast<int64_t>(mono_.size()));
    const int64_t first = std::max<int64_t>(0, at - kLevelSamples);
    double squares = 0;
    for (int64_t at = first; at < end; ++at) {
        const float sample = mono_[static_cast<size_t>(at)];
        squares += static_cast<double>(sample) * sample;
        peak = std::max(peak, std::fabs(sample));
    }
    rms = std::min(1.0f, static_cast<float>(std::sqrt(squares / kLevelSamples)));
    peak = std::min(1.0f, peak);
}

void TAudioAnalysis::Onset(double timeMs, double& lastOnsetMs, float& strength,
                           float& phase) const {
    lastOnsetMs = -1;
    strength = 0;
    phase = 0;
    const int64_t step = StepAt(timeMs);
    auto after = std::upper_bound(onsets_.begin(), onsets_.end(), step,
                                  [](int64_t s, const TOnset& onset) { return s < onset.step; });
    if (after != onsets_.begin()) {
        lastOnsetMs = StepStartMs((after - 1)->step);
        strength = (after - 1)->strength;
    }
    if (beatPeriodSteps_ > 0) {
        const double steps = static_cast<double>(SampleAt(timeMs)) / kAnalysisStep;
        const double beats = (steps - beatOffsetSteps_) / beatPeriodSteps_;
        phase = static_cast<float>(beats - std::floor(beats));
        phase = phase >= 1.0f ? 0.0f : phase;
    }
}
