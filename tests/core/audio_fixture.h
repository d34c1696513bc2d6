// Sound files made for the audio tests: written with libsndfile, every byte the same each run.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace audio_fixture {

// `seconds` of `rate` Hz samples from `wave` (the sample's time in seconds to -1..1), mono,
// written to `path` in `format` (an SF_FORMAT_* combination). False when it cannot be written.
bool WriteSound(const std::filesystem::path& path, int format, int rate, double seconds,
                const std::function<float(double)>& wave, int channels = 1);

// A sine of `hz` and `amplitude`.
std::function<float(double)> Sine(double hz, double amplitude);
// Clicks (a 2 ms burst of a 3 kHz sine) every `period` seconds from `first` on.
std::function<float(double)> Clicks(double first, double period);
// Samples from `wave` at 44100 Hz.
std::vector<float> Samples(double seconds, const std::function<float(double)>& wave);

} // namespace audio_fixture
