// Sync tracks read every frame: 1,000 tracks of 10,000 keys each, every track's value taken once
// a frame, as a demo with that many `$NAME`s or plug-in reads would.
//
// Series:
//   ours  TSyncTracks::ValueAt: the row from the tempo, then the track's key span found from the
//         span of the last read (a comparison or two while frames go in order), a binary search
//         otherwise, and the interpolation.
//   peer  a plain binary search (std::upper_bound) over the same keys for every read, then the
//         same interpolation.
// Cases: frames in order at 60 frames a second over the tracks' length; and a seek before every
// frame (a time anywhere in the tracks), where the last span does not help. One iteration is
// one frame: 1,000 reads. The report sets the time against the cube field's frame.
#include "player/core/sync_tracks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kTracks = 1000;
constexpr int kKeys = 10000;
constexpr double kFrameMs = 1000.0 / 60;

// Keys every 1 to 8 rows with every kind of interpolation, the same for every run.
const TSyncTracks& Tracks() {
    static const TSyncTracks tracks = [] {
        TSyncTracks made;
        made.Tempo = {150, 8};
        std::mt19937 random(1338);
        std::uniform_int_distribution<int32_t> gap(1, 8);
        std::uniform_real_distribution<float> value(-10, 10);
        std::uniform_int_distribution<int> kind(0, 3);
        for (int t = 0; t < kTracks; ++t) {
            std::vector<TSyncKey> keys;
            keys.reserve(kKeys);
            int32_t row = 0;
            for (int k = 0; k < kKeys; ++k) {
                row += gap(random);
                keys.push_back({row, value(random), static_cast<uint8_t>(kind(random))});
            }
            made.Track(made.Add("track" + std::to_string(t))).SetKeys(std::move(keys));
        }
        return made;
    }();
    return tracks;
}

// The tracks' length in ms: the last row of the shortest track.
double LengthMs() {
    int32_t rows = INT32_MAX;
    for (int t = 0; t < kTracks; ++t) {
        rows = std::min(rows, Tracks().Track(t).Keys().back().Row);
    }
    return rows / Tracks().Tempo.RowAt(1.0);
}

double PlainValueAt(const TSyncTrack& track, double row) {
    const std::vector<TSyncKey>& keys = track.Keys();
    if (keys.empty()) {
        return 0;
    }
    const auto after = std::upper_bound(keys.begin(), keys.end(), row,
                                        [](double r, const TSyncKey& key) { return r < key.Row; });
    if (after == keys.begin()) {
        return keys.front().Value;
    }
    if (after == keys.end()) {
        return keys.back().Value;
    }
    const TSyncKey& from = *(after - 1);
    return Interpolate(from, *after, (row - from.Row) / (after->Row - from.Row));
}

// The time of frame `frame`: in order, or anywhere (the same sequence of seeks every run).
template <bool kSeek> double FrameTime(int64_t frame, double lengthMs, std::mt19937& random) {
    if (kSeek) {
        return std::uniform_real_distribution<double>(0, lengthMs)(random);
    }
    return std::fmod(static_cast<double>(frame) * kFrameMs, lengthMs);
}

template <bool kSeek> void Ours(benchmark::State& state) {
    const TSyncTracks& tracks = Tracks();
    const double length = LengthMs();
    std::mt19937 random(7);
    int64_t frame = 0;
    for (auto _ : state) {
        const double ms = FrameTime<kSeek>(frame++, length, random);
        double sum = 0;
        for (int t = 0; t < kTracks; ++t) {
            sum += tracks.ValueAt(t, ms);
        }
        benchmark::DoNotOptimize(sum);
    }
}

template <bool kSeek> void Peer(benchmark::State& state) {
    const TSyncTracks& tracks = Tracks();
    const double length = LengthMs();
    std::mt19937 random(7);
    int64_t frame = 0;
    for (auto _ : state) {
        const double ms = FrameTime<kSeek>(frame++, length, random);
        const double row = tracks.Tempo.RowAt(ms);
        double sum = 0;
        for (int t = 0; t < kTracks; ++t) {
            sum += PlainValueAt(tracks.Track(t), row);
        }
        benchmark::DoNotOptimize(sum);
    }
}

const char* const kInOrder = "1000 tracks of 10000 keys, frames in order";
const char* const kSeeks = "1000 tracks of 10000 keys, a seek every frame";

} // namespace

int main(int argc, char** argv) {
    Tracks(); // made before any timing
    benchmark::RegisterBenchmark((std::string("sync/ours/") + kInOrder).c_str(), Ours<false>);
    benchmark::RegisterBenchmark((std::string("sync/peer/") + kInOrder).c_str(), Peer<false>);
    benchmark::RegisterBenchmark((std::string("sync/ours/") + kSeeks).c_str(), Ours<true>);
    benchmark::RegisterBenchmark((std::string("sync/peer/") + kSeeks).c_str(), Peer<true>);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
