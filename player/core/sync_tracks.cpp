/*
 * Keeps each track's keys sorted with one key per row, and turns a demo time into a track's value.
 * A read goes from the time through the tempo to a fractional row, then to the pair of keys around
 * that row, then to the curve chosen by the first key of the pair. Edits and reads share a
 * remembered span that indexes into the keys, so an edit that changes them has to reset it.
 */
#include "player/core/sync_tracks.h"

#include <algorithm>
#include <cmath>

namespace {

bool RowBefore(const TSyncKey& key, int32_t row) {
    return key.Row < row;
}

} // namespace

void TSyncTrack::SetKey(const TSyncKey& key) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key.Row, RowBefore);
    if (at != keys_.end() && at->Row == key.Row) {
        *at = key;
    } else {
        keys_.insert(at, key);
    }
    // An insertion shifts the index of later keys, so a remembered span could point at the wrong
    // pair.
    ForgetSpan();
}

void TSyncTrack::DeleteKey(int32_t row) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), row, RowBefore);
    if (at != keys_.end() && at->Row == row) {
        keys_.erase(at);
        ForgetSpan();
    }
}

void TSyncTrack::SetKeys(std::vector<TSyncKey> keys) {
    // The sort must be stable: keys on equal rows stay in the order given, and the loop below then
    // lets the later one overwrite. Values 1 and 2, both on row 4, leave 2.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TSyncKey& a, const TSyncKey& b) { return a.Row < b.Row; });
    keys_.clear();
    for (const TSyncKey& key : keys) {
        if (!keys_.empty() && keys_.back().Row == key.Row) {
            keys_.back() = key;
        } else {
            keys_.push_back(key);
        }
    }
    ForgetSpan();
}

void TSyncTrack::Clear() {
    keys_.clear();
    ForgetSpan();
}

double Interpolate(const TSyncKey& from, const TSyncKey& to, double t) {
    switch (from.Interpolation) {
    case kSyncLinear:
        break;
    case kSyncSmooth:
        // A quarter of the way gives 0.0625 * 2.5 = 0.15625.
        t = t * t * (3 - 2 * t);
        break;
    case kSyncRamp:
        t = t * t;
        break;
    default:
        return from.Value;
    }
    return from.Value + (static_cast<double>(to.Value) - from.Value) * t;
}

void TSyncTrack::ForgetSpan() const {
    // With these numbers both quick tests in ValueAt fail for every row: none is at least 1 and
    // below 0, or at least 0 and below 0.
    last_ = 0;
    spanFrom_ = 1;
    spanTo_ = 0;
    spanNext_ = 0;
}

double TSyncTrack::ValueAt(double row) const {
    const size_t count = keys_.size();
    if (count == 0) {
        return 0;
    }
    // NaN compares false with everything, so the search below would otherwise run to the end and
    // give the last key's value.
    if (std::isnan(row)) {
        return keys_.front().Value;
    }
    // While frames go in order the row stays in the span of the last read or moves to the next
    // one, both told by the rows kept here: no key is looked at but the two the value is made
    // of. Anything else is a binary search.
    size_t span = 0;
    if (row >= spanFrom_ && row < spanTo_) {
        span = last_;
    } else if (row >= spanTo_ && row < spanNext_) {
        // With no third key, spanNext_ equals spanTo_ and this test cannot pass, so span + 1
        // always has a key after it.
        span = last_ + 1;
    } else {
        const auto after =
            std::upper_bound(keys_.begin(), keys_.end(), row,
                             [](double r, const TSyncKey& key) { return r < key.Row; });
        if (after == keys_.begin()) {
            return keys_.front().Value;
        }
        if (after == keys_.end()) {
            return keys_.back().Value;
        }
        span = static_cast<size_t>(after - keys_.begin()) - 1;
    }
    const TSyncKey& from = keys_[span];
    const TSyncKey& to = keys_[span + 1];
    last_ = span;
    spanFrom_ = from.Row;
    spanTo_ = to.Row;
    spanNext_ = span + 2 < count ? keys_[span + 2].Row : to.Row;
    return Interpolate(from, to, (row - from.Row) / (to.Row - from.Row));
}

int64_t TSyncTempo::MsAtRow(int64_t row) const {
    const double rowsPerMs = BeatsPerMinute * RowsPerBeat / 60000.0;
    if (!(rowsPerMs > 0)) {
        return 0;
    }
    // At 120 beats per minute and 8 rows per beat, row 1 starts at 62.5 ms, so this gives 63. The
    // loops below then settle the result against RowAt itself, which rounds in a different order.
    auto ms = static_cast<int64_t>(std::ceil(static_cast<double>(row) / rowsPerMs));
    // The ceiling of a quotient that rounding put a hair above a whole number.
    while (ms > 0 && std::floor(RowAt(static_cast<double>(ms - 1))) >= static_cast<double>(row)) {
        --ms;
    }
    while (std::floor(RowAt(static_cast<double>(ms))) < static_cast<double>(row)) {
        ++ms;
    }
    return ms;
}

int32_t TSyncTracks::Find(const std::string& name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? -1 : found->second;
}

int32_t TSyncTracks::Add(const std::string& name) {
    // Count() is taken before the track is appended, so it is the index the new track will get;
    // for a known name the map stays as it is.
    const auto [at, added] = byName_.emplace(name, Count());
    if (added) {
        tracks_.emplace_back(name);
    }
    return at->second;
}

double TSyncTracks::ValueAt(int32_t handle, double timeMs) const {
    if (handle < 0 || handle >= Count()) {
        return 0;
    }
    return Track(handle).ValueAt(Tempo.RowAt(timeMs));
}
