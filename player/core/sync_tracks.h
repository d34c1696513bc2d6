// Sync tracks: named float values keyed on rows of the music's beat, as GNU Rocket keeps them.
//
// A track is a list of keys, one per row at most, sorted by row. Each key's interpolation says
// how the value goes from it to the next key: step (holds), linear, smooth (t*t*(3-2t)) or ramp
// (t*t). Rows are fractional between keys. Before the first key a track reads the first key's
// value, after the last key the last one's, and a track without keys reads 0.
//
// The tempo turns demo time into rows: row = seconds x beats per minute / 60 x rows per beat.
// No file, socket or clock here: readers (sync_files.h) and the editor connection fill these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum TSyncInterpolation : uint8_t {
    kSyncStep = 0,
    kSyncLinear = 1,
    kSyncSmooth = 2,
    kSyncRamp = 3,
};
inline constexpr uint8_t kSyncInterpolationCount = 4;

struct TSyncKey {
    int32_t Row = 0;
    float Value = 0;
    uint8_t Interpolation = kSyncStep; // a TSyncInterpolation; anything else reads as a step
    bool operator==(const TSyncKey&) const = default;
};

class TSyncTrack {
public:
    TSyncTrack() = default;
    explicit TSyncTrack(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    const std::vector<TSyncKey>& Keys() const { return keys_; }

    // Puts `key` at its row, in place of a key already there.
    void SetKey(const TSyncKey& key);
    // Removes the key at `row`; none there: nothing happens.
    void DeleteKey(int32_t row);
    // Keys in any order: sorted by row; of two keys on one row the later one stays.
    void SetKeys(std::vector<TSyncKey> keys);
    void Clear();

    // The value at a fractional row. O(1) when the row stays in the key span of the last call or
    // moves to the next one (frames in order), O(log n) otherwise.
    double ValueAt(double row) const;

private:
    std::string name_;
    std::vector<TSyncKey> keys_;
    void ForgetSpan() const;

    // The key span of the last ValueAt: its first key, and the rows of that key and the two
    // after it (an empty span before the first call and after every change of the keys).
    mutable size_t last_ = 0;
    mutable int32_t spanFrom_ = 1;
    mutable int32_t spanTo_ = 0;
    mutable int32_t spanNext_ = 0;
};

// The value between `from` and the key after it, `t` of the way (0 to 1).
double Interpolate(const TSyncKey& from, const TSyncKey& to, double t);

struct TSyncTempo {
    double BeatsPerMinute = 120;
    int32_t RowsPerBeat = 8;

    bool operator==(const TSyncTempo&) const = default;
    // The fractional row at `timeMs` of the demo.
    double RowAt(double timeMs) const { return timeMs / 60000.0 * BeatsPerMinute * RowsPerBeat; }
    // The first whole ms at which the row is `row` (or later): what a seek to a row goes to.
    int64_t MsAtRow(int64_t row) const;
};

// The demo's tracks, found by name; a track's handle is its index, which never changes.
class TSyncTracks {
public:
    TSyncTempo Tempo;

    // The track's handle, or -1.
    int32_t Find(const std::string& name) const;
    // The track's handle, made (without keys) when there is none.
    int32_t Add(const std::string& name);
    int32_t Count() const { return static_cast<int32_t>(tracks_.size()); }
    TSyncTrack& Track(int32_t handle) { return tracks_[static_cast<size_t>(handle)]; }
    const TSyncTrack& Track(int32_t handle) const { return tracks_[static_cast<size_t>(handle)]; }

    // A track's value at `timeMs` of the demo; 0 for a handle that is no track.
    double ValueAt(int32_t handle, double timeMs) const;

private:
    std::vector<TSyncTrack> tracks_;
    std::unordered_map<std::string, int32_t> byName_;
};
