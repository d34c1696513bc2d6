/*
 * Makes test sounds from functions of the time in seconds. Sine and Clicks return such functions;
 * Samples evaluates one at 44100 Hz in memory, and WriteSound at a chosen rate into a file, the
 * same value in each channel.
 */
#include "tests/core/audio_fixture.h"

#include <sndfile.h>

#include <cmath>

namespace audio_fixture {

bool WriteSound(const std::filesystem::path& path, int format, int rate, double seconds,
                const std::function<float(double)>& wave, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (sf_count_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<size_t>(i) * channels + c] = wave(static_cast<double>(i) / rate);
        }
    }
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    // sf_close comes first in the condition so that the file is closed even after a short write.
    return sf_close(file) == 0 && written;
}

std::function<float(double)> Sine(double hz, double amplitude) {
    return [=](double t) { return static_cast<float>(amplitude * std::sin(2 * M_PI * hz * t)); };
}

std::function<float(double)> Clicks(double first, double period) {
    return [=](double t) {
        // Needed because fmod keeps the sign: with `first` at 0.25, time 0 would give -0.25, which
        // passes the test for under 0.002 and would sound.
        if (t < first) {
            return 0.0f;
        }
        const double into = std::fmod(t - first, period);
        return into < 0.002 ? static_cast<float>(0.8 * std::sin(2 * M_PI * 3000 * into)) : 0.0f;
    };
}

std::vector<float> Samples(double seconds, const std::function<float(double)>& wave) {
    std::vector<float> samples(static_cast<size_t>(seconds * 44100));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = wave(static_cast<double>(i) / 44100);
    }
    return samples;
}

} // namespace audio_fixture
