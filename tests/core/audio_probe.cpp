// A plug-in that asks the host for the whole soundtrack analysis each time its `probe` method
// runs and writes one line of it: the frame's time, what each service wrote, the level and the
// onset in full, and a hash of every spectrum layout and the waveform. When QUORIN_PROBE_LOG
// names a file, each line is appended to it with one write, so that the processes of a shared
// capture can write to the same file without mixing their lines.
#include "quorin_plugin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

QUORIN_PLUGIN_VERSION()

namespace {

// FNV-1a over the bytes of `count` values.
template <typename T> uint64_t Hash(const T* values, size_t count) {
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    for (size_t i = 0; i < count * sizeof(T); ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

void Append(const char* line) {
    const char* path = std::getenv("QUORIN_PROBE_LOG");
    if (path == nullptr) {
        return;
    }
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const ssize_t size = static_cast<ssize_t>(std::strlen(line));
    if (write(fd, line, static_cast<size_t>(size)) != size) {
        std::fprintf(stderr, "audio_probe: cannot append to %s\n", path);
    }
    close(fd);
}

} // namespace

// "t=T spectrum=A,F,S,I wave=W level=L rms=R peak=P onset=O last=MS strength=S phase=F
// rate=HZ top=X hashes=H1,H2,H3,H4,H5": counts written, values as exact hexadecimal floats, the
// analyser's largest value, and the hashes of the analyser, FFT, smoothed, integrated and
// waveform values.
QUORIN_METHOD(probe) {
    (void)argument;
    const QuorinHost* host = QuorinHostServices();
    if (host == nullptr) {
        return;
    }
    const double t = host->time_ms();
    std::vector<float> layouts[4];
    int32_t written[4] = {};
    for (int32_t layout = 0; layout < 4; ++layout) {
        layouts[layout].assign(1024, -1.0f);
        written[layout] = host->audio_spectrum(t, layout, layouts[layout].data(), 1024);
    }
    std::vector<float> wave(512, -2.0f);
    const int32_t waveWritten = host->audio_waveform(t, wave.data(), 512);
    float rms = -1;
    float peak = -1;
    const int32_t level = host->audio_level(t, &rms, &peak);
    double last = -2;
    float strength = -1;
    float phase = -1;
    const int32_t onset = host->audio_onset(t, &last, &strength, &phase);
    const float top = *std::max_element(layouts[0].begin(), layouts[0].begin() + 512);
    char line[512];
    std::snprintf(line, sizeof line,
                  "t=%.17g spectrum=%d,%d,%d,%d wave=%d level=%d rms=%a peak=%a onset=%d last=%a "
                  "strength=%a phase=%a rate=%d top=%a hashes=%016llx,%016llx,%016llx,%016llx,"
                  "%016llx\n",
                  t, written[0], written[1], written[2], written[3], waveWritten, level,
                  static_cast<double>(rms), static_cast<double>(peak), onset, last,
                  static_cast<double>(strength), static_cast<double>(phase),
                  host->audio_sample_rate(), static_cast<double>(top),
                  static_cast<unsigned long long>(Hash(layouts[0].data(), 1024)),
                  static_cast<unsigned long long>(Hash(layouts[1].data(), 1024)),
                  static_cast<unsigned long long>(Hash(layouts[2].data(), 1024)),
                  static_cast<unsigned long long>(Hash(layouts[3].data(), 1024)),
                  static_cast<unsigned long long>(Hash(wave.data(), 512)));
    Append(line);
}
