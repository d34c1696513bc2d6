// The soundtrack's analysis: spectra, waveform, level and onsets as functions of the time.
#include "player/core/audio_analysis.h"
#include "tests/core/audio_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using audio_fixture::Samples;
using audio_fixture::Sine;

const TSpectrumLayout kLayouts[] = {TSpectrumLayout::Analyser, TSpectrumLayout::Fft,
                                    TSpectrumLayout::FftSmoothed, TSpectrumLayout::FftIntegrated};

std::vector<float> SpectrumAt(const TAudioAnalysis& analysis, double ms, TSpectrumLayout layout) {
    std::vector<float> values(1024, -7.0f);
    const int32_t n = analysis.Spectrum(ms, layout, values.data(), 1024);
    values.resize(static_cast<size_t>(n));
    return values;
}

size_t Loudest(const std::vector<float>& values) {
    return static_cast<size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

TEST(AudioAnalysis, ASineOf1KhzPeaksInItsBinInEveryLayout) {
    // 1000 Hz is bin 1000 * 2048 / 44100 = 46.4.
    // Quiet enough for the analyser's bytes not to reach their top in the bins beside it.
    const TAudioAnalysis analysis(Samples(2.0, Sine(1000, 0.01)));
    for (const TSpectrumLayout layout : kLayouts) {
        const std::vector<float> values = SpectrumAt(analysis, 1000, layout);
        ASSERT_EQ(values.size(), layout == TSpectrumLayout::Analyser ? 512u : 1024u);
        EXPECT_EQ(Loudest(values), 46u) << "layout " << static_cast<int>(layout);
        EXPECT_LT(values[200], values[46] / 10) << "layout " << static_cast<int>(layout);
    }
    // Between two bins the amplitude reads a little low; on a bin it reads as it is.
    const TAudioAnalysis onBin(Samples(1.0, Sine(47 * 44100.0 / 2048, 0.5)));
    EXPECT_NEAR(SpectrumAt(onBin, 500, TSpectrumLayout::Fft)[47], 0.5, 0.01);
    // The analyser's bytes: -30 dB and above is 1, the top.
    EXPECT_EQ(SpectrumAt(onBin, 500, TSpectrumLayout::Analyser)[47], 1.0f);
    EXPECT_GT(SpectrumAt(analysis, 1000, TSpectrumLayout::Analyser)[46], 0.5f);
}

TEST(AudioAnalysis, SilenceIsMinus100DecibelsAndZeros) {
    const TAudioAnalysis silence(std::vector<float>(44100, 0.0f));
    const TAudioAnalysis empty(std::vector<float>{});
    for (const TAudioAnalysis* analysis : {&silence, &empty}) {
        for (const TSpectrumLayout layout : kLayouts) {
            for (const double ms : {-50.0, 0.0, 500.0, 1e9}) {
                const std::vector<float> values = SpectrumAt(*analysis, ms, layout);
                EXPECT_TRUE(
                    std::all_of(values.begin(), values.end(), [](float v) { return v == 0; }))
                    << "layout " << static_cast<int>(layout) << " at " << ms;
            }
        }
        float rms = -1;
        float peak = -1;
        analysis->Level(500, rms, peak);
        EXPECT_EQ(rms, 0.0f);
        EXPECT_EQ(peak, 0.0f);
        double last = 0;
        float strength = -1;
        float phase = -1;
        analysis->Onset(500, last, strength, phase);
        EXPECT_EQ(last, -1.0);
        EXPECT_EQ(strength, 0.0f);
    }
    // Before a sound starts, its spectrum is silence too.
    std::vector<float> late(44100, 0.0f);
    const std::vector<float> tone = Samples(1.0, Sine(1000, 0.5));
    late.insert(late.end(), tone.begin(), tone.end());
    const TAudioAnalysis afterSilence(late);
    const std::vector<float> before = SpectrumAt(afterSilence, 900, TSpectrumLayout::Analyser);
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](float v) { return v == 0; }));
}

TEST(AudioAnalysis, ValuesDependOnTheTimeAloneWhateverWasAskedBefore) {
    std::vector<float> music = Samples(6.0, Sine(440, 0.3));
    const std::vector<float> clicks = Samples(6.0, audio_fixture::Clicks(0.1, 0.37));
    for (size_t i = 0; i < music.size(); ++i) {
        music[i] += clicks[i];
    }
    const TAudioAnalysis played(music);
    const TAudioAnalysis seeked(music);
    // One reads every 1/60 s from the start; the other jumps about, backwards too.
    std::vector<double> times;
    for (double ms = 0; ms < 6000; ms += 1000.0 / 60) {
        times.push_back(ms);
    }
    std::vector<std::vector<float>> sequential;
    for (const double ms : times) {
        for (const TSpectrumLayout layout : kLayouts) {
            sequential.push_back(SpectrumAt(played, ms, layout));
        }
    }
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = (i * 7919) % order.size();
    }
    for (const size_t i : order) {
        for (size_t l = 0; l < 4; ++l) {
            const std::vector<float> values = SpectrumAt(seeked, times[i], kLayouts[l]);
            const std::vector<float>& expected = sequential[i * 4 + l];
            ASSERT_EQ(values.size(), expected.size());
            EXPECT_EQ(std::memcmp(values.data(), expected.data(), values.size() * sizeof(float)), 0)
                << "layout " << l << " at " << times[i] << " ms";
        }
    }
    // The integrated form only grows; the smoothed form lags behind the plain one.
    const std::vector<float> early = SpectrumAt(played, 1000, TSpectrumLayout::FftIntegrated);
    const std::vector<float> later = SpectrumAt(played, 3000, TSpectrumLayout::FftIntegrated);
    EXPECT_GT(later[20], early[20]);
}

TEST(AudioAnalysis, TheWaveformIsTheSamplesBeforeTheTime) {
    const std::vector<float> samples = Samples(1.0, Sine(300, 0.7));
    const TAudioAnalysis analysis(samples);
    std::vector<float> wave(600, -7.0f);
    // 500 ms is sample 22050: the waveform is samples 21538 to 22049.
    ASSERT_EQ(analysis.Waveform(500, wave.data(), 600), 512);
    EXPECT_EQ(wave[0], samples[22050 - 512]);
    EXPECT_EQ(wave[511], samples[22049]);
    EXPECT_EQ(wave[512], -7.0f);
    // At the start, what comes before is silence.
    ASSERT_EQ(analysis.Waveform(1, wave.data(), 512), 512);
    EXPECT_EQ(wave[0], 0.0f);
    EXPECT_EQ(wave[511 - 44], 0.0f);
    EXPECT_EQ(wave[511], samples[43]);
    EXPECT_EQ(analysis.Waveform(500, wave.data(), 100), 100);
}

TEST(AudioAnalysis, LevelIsRootMeanSquareAndPeak) {
    const TAudioAnalysis analysis(Samples(1.0, Sine(1000, 0.5)));
    float rms = 0;
    float peak = 0;
    analysis.Level(500, rms, peak);
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(peak, 0.5, 0.005);
    analysis.Level(5000, rms, peak);
    EXPECT_EQ(rms, 0.0f);
}

TEST(AudioAnalysis, ClicksAreOnsetsAndTheirTempoIsTheBeat) {
    // A click every half second from 0.25 s: 120 beats a minute.
    const TAudioAnalysis analysis(Samples(12.0, audio_fixture::Clicks(0.25, 0.5)));
    const std::vector<TOnset>& onsets = analysis.Onsets();
    ASSERT_EQ(onsets.size(), 24u);
    for (size_t i = 0; i < onsets.size(); ++i) {
        const double clickMs = 250 + 500 * static_cast<double>(i);
        const double seenMs = analysis.StepStartMs(onsets[i].step);
        // Seen by the first spectrum whose window holds the click: within two steps after it.
        EXPECT_GE(seenMs, clickMs) << "onset " << i;
        EXPECT_LE(seenMs, clickMs + 2 * 1024 * 1000.0 / 44100) << "onset " << i;
    }
    EXPECT_NEAR(analysis.BeatsPerMinute(), 120, 1);
    double last = 0;
    float strength = 0;
    float phase = 0;
    const double fifth = analysis.StepStartMs(onsets[5].step);
    analysis.Onset(fifth + 100, last, strength, phase);
    EXPECT_EQ(last, fifth);
    EXPECT_GT(strength, 0.5f);
    // The phase rises by a fifth of a beat in 100 ms, and wraps once a beat.
    float later = 0;
    analysis.Onset(fifth + 200, last, strength, later);
    EXPECT_NEAR(std::fmod(later - phase + 1.0f, 1.0f), 0.2f, 0.02f);
    analysis.Onset(fifth + 700, last, strength, later);
    EXPECT_NEAR(std::fmod(later - phase + 1.0f, 1.0f), 0.2f, 0.02f);
    EXPECT_EQ(last, analysis.StepStartMs(onsets[6].step));
    // On the beat itself (an onset's step) the phase is close to 0.
    analysis.Onset(fifth, last, strength, phase);
    EXPECT_LT(std::min(phase, 1.0f - phase), 0.05f);
    // Before the first click, no onset yet.
    analysis.Onset(100, last, strength, phase);
    EXPECT_EQ(last, -1.0);
}

// A groove as dance music has it: a kick drum (a falling 60 Hz thump) on every beat at 120 beats
// a minute, under hi-hats (bursts of 9 kHz) on every sixteenth, twice as loud. The hats are
// onsets too, but they fall on every quarter of the beat and tell no beat of their own.
float Groove(double t) {
    const double beat = std::fmod(t, 0.5);
    const double kick = beat < 0.15 ? 0.5 * std::exp(-beat * 30) * std::sin(2 * M_PI * 60 * beat)
                                    : 0.0;
    const double sixteenth = std::fmod(t, 0.125);
    const double hat = sixteenth < 0.02 ? std::exp(-sixteenth * 200) *
                                              std::sin(2 * M_PI * 9000 * sixteenth)
                                        : 0.0;
    return static_cast<float>(kick + hat);
}

TEST(AudioAnalysis, TheBeatOfAKickUnderBusyHatsIsFound) {
    const TAudioAnalysis analysis(Samples(40.0, Groove));
    EXPECT_NEAR(analysis.BeatsPerMinute(), 120, 1);
    // On a kick the phase is near 0; a quarter of a beat later, near a quarter.
    double last = 0;
    float strength = 0;
    float phase = 0;
    analysis.Onset(20000 + 40, last, strength, phase);
    EXPECT_LT(std::min(phase, 1.0f - phase), 0.1f);
    analysis.Onset(20000 + 40 + 125, last, strength, phase);
    EXPECT_NEAR(phase, 0.25f, 0.1f);
}

TEST(AudioAnalysis, ClicksAtRandomTellNoTempo) {
    // 60 clicks at times drawn from a fixed sequence over 30 s: onsets, but no beat.
    std::vector<double> times;
    uint32_t state = 12345;
    for (int i = 0; i < 60; ++i) {
        state = state * 1664525u + 1013904223u;
        times.push_back(0.25 + 29.5 * (state >> 8) / static_cast<double>(1u << 24));
    }
    const TAudioAnalysis analysis(Samples(30.0, [&](double t) {
        for (const double at : times) {
            if (t >= at && t < at + 0.002) {
                return static_cast<float>(0.8 * std::sin(2 * M_PI * 3000 * (t - at)));
            }
        }
        return 0.0f;
    }));
    EXPECT_GT(analysis.Onsets().size(), 40u);
    EXPECT_EQ(analysis.BeatsPerMinute(), 0.0);
}

TEST(AudioAnalysis, AnUnknownLayoutWritesNothing) {
    const TAudioAnalysis analysis(Samples(1.0, Sine(1000, 0.5)));
    float values[4] = {};
    EXPECT_EQ(analysis.Spectrum(500, static_cast<TSpectrumLayout>(9), values, 4), 0);
    EXPECT_EQ(analysis.Spectrum(500, TSpectrumLayout::Fft, values, 0), 0);
    EXPECT_EQ(analysis.Spectrum(500, TSpectrumLayout::Fft, values, 4), 4);
}

} // namespace
