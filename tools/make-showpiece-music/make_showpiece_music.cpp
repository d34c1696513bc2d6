// Writes the showpiece example's soundtrack: 82 seconds of synthesised electronic music at 120
// beats a minute in 4/4 (a bar every 2 s), in A minor over the chords Am F C G, one a bar. It is
// made to be synced to: a kick on every beat, a clap on beats 2 and 4, and sections that change
// at whole bars, so that the demo's cuts can fall on them.
//
//   build/make-showpiece-music OUTPUT.wav
//   ffmpeg -i OUTPUT.wav -codec:a libmp3lame -b:a 96k examples/showpiece/music.mp3
//
// Bars (0-based) and what plays:
//    0- 3  intro: the pad alone, its filter opening
//    4- 7  the pad, hats and the arpeggio
//    8-15  section A: kick, clap, bass, hats, arpeggio, pad
//   16-19  break: pad and arpeggio, a rising noise in bar 19
//   20-31  section B: all of A and the lead melody
//   32-35  climax: B with open hats and the lead an octave up
//   36-39  outro: the pad and the kick, thinning out; a last kick at bar 40, then the tail
// Every sound is a function of its start and the sample index: the same file on every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kBeat = 0.5;        // seconds: 120 beats a minute
constexpr double kBar = 4 * kBeat;   // 4/4
constexpr int kBars = 40;            // the music proper; then the last kick and its tail
constexpr double kLength = kBars * kBar + 2.0;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Stereo mix buffer.
struct TMix {
    std::vector<double> left, right;
    TMix() : left(static_cast<size_t>(kLength * kRate)), right(left.size()) {}
    void Add(size_t i, double l, double r) {
        if (i < left.size()) {
            left[i] += l;
            right[i] += r;
        }
    }
};

// Deterministic white noise in -1..1 for sample index `n` of voice `seed`.
double Noise(uint64_t n, uint64_t seed) {
    uint64_t x = n * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

double Midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A band-limited-enough saw: the naive ramp smoothed by one pole, fine at these pitches.
double Saw(double phase) {
    return 2.0 * (phase - std::floor(phase)) - 1.0;
}

size_t At(double seconds) {
    return static_cast<size_t>(std::max(0.0, seconds) * kRate);
}

// The chord of bar `bar`: root and the two notes above it (MIDI numbers, pad register).
std::array<int, 3> Chord(int bar) {
    static const std::array<std::array<int, 3>, 4> chords = {{
        {57, 60, 64}, // A minor
        {53, 57, 60}, // F major
        {48, 52, 55}, // C major
        {55, 59, 62}, // G major
    }};
    return chords[static_cast<size_t>(bar % 4)];
}

// How much the kick pushes the other voices down at `t` (1: not at all): the pumping of
// electronic music, which makes the beat visible in the loudness too.
double Duck(double t, bool kickOn) {
    if (!kickOn) {
        return 1.0;
    }
    const double sinceBeat = std::fmod(t, kBeat);
    return 1.0 - 0.6 * std::exp(-sinceBeat * 9.0);
}

bool KickPlays(int bar) {
    return (bar >= 8 && bar < 16) || (bar >= 20 && bar < 40);
}

void Kick(TMix& mix, double start, double gain) {
    const size_t first = At(start);
    double phase = 0;
    for (size_t k = 0; k < At(0.45); ++k) {
        const double t = static_cast<double>(k) / kRate;
        phase += (48.0 + 120.0 * std::exp(-t * 28.0)) / kRate;
        const double body = std::sin(kTwoPi * phase) * std::exp(-t * 7.0);
        const double click = Noise(k, 1) * std::exp(-t * 400.0) * 0.3;
        const double v = gain * std::tanh(1.6 * (body + click));
        mix.Add(first + k, v, v);
    }
}

void Clap(TMix& mix, double start, double gain) {
    const size_t first = At(start);
    double low = 0;
    for (size_t k = 0; k < At(0.3); ++k) {
        const double t = static_cast<double>(k) / kRate;
        const double n = Noise(first + k, 2);
        low += 0.35 * (n - low);
        const double band = n - low; // the hiss without its lowest part
        // Three quick bursts, then the tail, as hands clapping together.
        const double bursts = t < 0.03 ? (std::fmod(t, 0.01) < 0.004 ? 1.0 : 0.3) : 1.0;
        const double v = gain * band * bursts * std::exp(-t * 16.0) +
                         gain * 0.4 * std::sin(kTwoPi * 190.0 * t) * std::exp(-t * 30.0);
        mix.Add(first + k, v * 0.9, v);
    }
}

void Hat(TMix& mix, double start, double gain, double decay, double pan) {
    const size_t first = At(start);
    double previous = 0;
    for (size_t k = 0; k < At(std::min(0.4, 6.0 / decay)); ++k) {
        const double t = static_cast<double>(k) / kRate;
        const double n = Noise(first + k, 3);
        const double high = n - previous; // a crude high pass: the metal in the noise
        previous = n;
        const double v = gain * high * std::exp(-t * decay);
        mix.Add(first + k, v * (1 - pan), v * (1 + pan));
    }
}

// One bass note: a saw through a low pass whose cut-off falls after the attack.
void Bass(TMix& mix, double start, double length, int note, double gain) {
    const size_t first = At(start);
    const double freq = Midi(note);
    double phase = 0;
    double low = 0;
    for (size_t k = 0; k < At(length); ++k) {
        const double t = static_cast<double>(k) / kRate;
        phase += freq / kRate;
        const double cut = 0.02 + 0.25 * std::exp(-t * 14.0);
        low += cut * (Saw(phase) + 0.5 * Saw(phase * 0.5) - low);
        const double env = std::min(1.0, t * 400.0) * std::min(1.0, (length - t) * 60.0);
        const double v = gain * std::tanh(2.0 * low) * env;
        mix.Add(first + k, v, v);
    }
}

// The pad of one bar: each chord note as two detuned saws, low-passed, with a slow swell.
void Pad(TMix& mix, int bar, double brightness, double gain) {
    const double start = bar * kBar;
    const size_t first = At(start);
    const std::array<int, 3> chord = Chord(bar);
    for (size_t n = 0; n < chord.size(); ++n) {
        for (int voice = 0; voice < 2; ++voice) {
            const double freq = Midi(chord[n]) * (voice == 0 ? 0.997 : 1.003);
            const double pan = voice == 0 ? -0.5 : 0.5;
            double phase = 0.37 * static_cast<double>(n + 3 * voice);
            double low = 0;
            for (size_t k = 0; k < At(kBar + 0.3); ++k) {
                const double t = static_cast<double>(k) / kRate;
                phase += freq / kRate;
                low += (0.015 + 0.06 * brightness) * (Saw(phase) - low);
                const double env = std::min(1.0, t / 0.25) * std::min(1.0, (kBar + 0.3 - t) / 0.3);
                const double v = gain * low * env *
                                 Duck(start + t, KickPlays(bar) || (bar == 40));
                mix.Add(first + k, v * (1 - pan), v * (1 + pan));
            }
        }
    }
}

// One arpeggio note: a narrow pulse that decays, sent left or right.
void Pluck(TMix& mix, double start, int note, double gain, double pan) {
    const size_t first = At(start);
    const double freq = Midi(note);
    double phase = 0;
    for (size_t k = 0; k < At(0.25); ++k) {
        const double t = static_cast<double>(k) / kRate;
        phase += freq / kRate;
        const double pulse = (phase - std::floor(phase)) < 0.3 ? 1.0 : -0.43;
        const double v = gain * pulse * std::exp(-t * 14.0) * std::min(1.0, t * 2000.0);
        mix.Add(first + k, v * (1 - pan), v * (1 + pan));
    }
}

// One lead note: sine and its octave with a vibrato that grows, and an echo of it.
void Lead(TMix& mix, double start, double length, int note, double gain) {
    const double freq = Midi(note);
    for (int echo = 0; echo < 3; ++echo) {
        const size_t first = At(start + echo * 0.375);
        const double echoGain = gain * std::pow(0.4, echo);
        const double pan = echo == 0 ? 0.0 : (echo == 1 ? -0.6 : 0.6);
        double phase = 0;
        for (size_t k = 0; k < At(length + 0.1); ++k) {
            const double t = static_cast<double>(k) / kRate;
            const double vibrato = 1.0 + 0.004 * std::min(1.0, t * 3) * std::sin(kTwoPi * 5.5 * t);
            phase += freq * vibrato / kRate;
            const double tone = std::sin(kTwoPi * phase) + 0.3 * std::sin(2 * kTwoPi * phase) +
                                0.12 * std::sin(3 * kTwoPi * phase);
            const double env = std::min(1.0, t * 80.0) * std::exp(-t * 1.2) *
                               std::min(1.0, std::max(0.0, (length + 0.1 - t) * 12.0));
            const double v = echoGain * tone * env;
            mix.Add(first + k, v * (1 - pan), v * (1 + pan));
        }
    }
}

// A rising noise sweep over `length` seconds: the break's lift into the next section.
void Riser(TMix& mix, double start, double length, double gain) {
    const size_t first = At(start);
    double low = 0;
    for (size_t k = 0; k < At(length); ++k) {
        const double t = static_cast<double>(k) / kRate;
        const double x = t / length;
        low += (0.01 + 0.5 * x * x) * (Noise(first + k, 4) - low);
        const double v = gain * low * x * x;
        mix.Add(first + k, v, v);
    }
}

// The lead's tune over 4 bars (one chord cycle): (beat within the cycle, length in beats, note).
struct TNote {
    double beat;
    double beats;
    int note;
};
const std::vector<TNote> kTune = {
    {0, 1.5, 76}, {1.5, 0.5, 74}, {2, 1, 72}, {3, 1, 71},   // over Am
    {4, 1.5, 72}, {5.5, 0.5, 69}, {6, 2, 69},               // over F
    {8, 1, 67},   {9, 1, 72},     {10, 1.5, 76}, {11.5, 0.5, 79}, // over C
    {12, 2, 79},  {14, 1, 78},    {15, 1, 74},               // over G
};

void Compose(TMix& mix) {
    for (int bar = 0; bar < kBars; ++bar) {
        const double t0 = bar * kBar;
        const bool kick = KickPlays(bar);
        // Pad everywhere; its filter opens through the intro and the climax is brightest.
        const double brightness = bar < 4 ? 0.2 + 0.2 * bar : (bar >= 32 && bar < 36 ? 1.0 : 0.6);
        Pad(mix, bar, brightness, bar >= 36 ? 0.10 * (40 - bar) / 4.0 + 0.05 : 0.12);
        for (int beat = 0; beat < 4; ++beat) {
            const double tb = t0 + beat * kBeat;
            if (kick && !(bar >= 36 && beat % 2 == 1 && bar >= 38)) {
                Kick(mix, tb, 0.85);
            }
            const bool groove = (bar >= 8 && bar < 16) || (bar >= 20 && bar < 36);
            if (groove && beat % 2 == 1) {
                Clap(mix, tb, 0.45);
            }
            if (groove) {
                // Bass on the off-beat eighths, the root of the chord two octaves down.
                Bass(mix, tb + kBeat / 2, kBeat / 2 * 0.9, Chord(bar)[0] - 24, 0.35);
            }
            if (bar >= 4 && bar < 36) {
                for (int s = 0; s < 4; ++s) {
                    const double accent = s == 2 ? 1.0 : 0.45;
                    Hat(mix, tb + s * kBeat / 4, 0.07 * accent, 70.0, s % 2 == 0 ? -0.3 : 0.3);
                }
            }
            if (bar >= 32 && bar < 36) {
                Hat(mix, tb + kBeat / 2, 0.12, 9.0, 0.1);
            }
        }
        // The arpeggio: sixteenths over the chord's notes, rising over two octaves.
        if (bar >= 4 && bar < 36) {
            const std::array<int, 3> chord = Chord(bar);
            for (int s = 0; s < 16; ++s) {
                const int note = chord[static_cast<size_t>(s % 3)] + 12 * ((s / 3) % 2) + 12;
                const double t = t0 + s * kBeat / 4;
                const double gain = 0.09 * Duck(t, kick) * (bar < 8 ? 0.6 : 1.0);
                Pluck(mix, t, note, gain, s % 2 == 0 ? -0.4 : 0.4);
            }
        }
        if (bar >= 20 && bar < 36 && bar % 4 == 0) {
            const int lift = bar >= 32 ? 12 : 0;
            for (const TNote& n : kTune) {
                Lead(mix, t0 + n.beat * kBeat, n.beats * kBeat * 0.95, n.note + lift, 0.11);
            }
        }
    }
    Riser(mix, 19 * kBar, kBar, 0.5);
    Riser(mix, 31 * kBar + kBar / 2, kBar / 2, 0.35);
    // The last bar: the chord held and one kick on its downbeat.
    Kick(mix, kBars * kBar, 0.9);
    Pad(mix, kBars, 0.3, 0.10);
}

void WriteWav(const TMix& mix, const std::string& path) {
    double peak = 1e-9;
    for (size_t i = 0; i < mix.left.size(); ++i) {
        peak = std::max({peak, std::abs(std::tanh(mix.left[i])), std::abs(std::tanh(mix.right[i]))});
    }
    const double scale = 0.89 / peak; // about -1 dBFS
    std::vector<int16_t> samples;
    samples.reserve(mix.left.size() * 2);
    for (size_t i = 0; i < mix.left.size(); ++i) {
        // The last 1.5 s fade out, so the tail ends in silence.
        const double t = static_cast<double>(i) / kRate;
        const double fade = std::clamp((kLength - t) / 1.5, 0.0, 1.0);
        for (double v : {mix.left[i], mix.right[i]}) {
            samples.push_back(static_cast<int16_t>(std::lrint(std::tanh(v) * scale * fade * 32767)));
        }
    }
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-showpiece-music OUTPUT.wav\n");
        return 64;
    }
    TMix mix;
    Compose(mix);
    WriteWav(mix, argv[1]);
    std::printf("wrote %s: %.1f s, 120 beats a minute, %d bars\n", argv[1], kLength, kBars);
    return 0;
}
