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
}

void TSyncTrack::DeleteKey(int32_t row) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), row, RowBefore);
    if (at != keys_.end() && at->Row == row) {
        keys_.erase(at);
        last_ = 0;
    }
}

void TSyncTrack::SetKeys(std::vector<TSyncKey> keys) {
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
    last_ = 0;
}

void TSyncTrack::Clear() {
    keys_.clear();
    last_ = 0;
}

double Interpolate(const TSyncKey& from, const TSyncKey& to, double t) {
    switch (from.Interpolation) {
    case kSyncLinear:
        break;
    case kSyncSmooth:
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

double TSyncTrack::ValueAt(double row) const {
    if (keys_.empty()) {
        return 0;
    }
    if (!(row > keys_.front().Row)) { // NaN reads as before the first key
        return keys_.front().Value;
    }
    if (row >= keys_.back().Row) {
        return keys_.back().Value;
    }
    // Here keys_.size() >= 2 and keys_.front().Row < row < keys_.back().Row.
    size_t span = last_ < keys_.size() - 1 ? last_ : 0;
    if (!(keys_[span].Row <= row && row < keys_[span + 1].Row)) {
        if (span + 2 < keys_.size() && keys_[span + 1].Row <= row && row < keys_[span + 2].Row) {
            ++span;
        } else {
            const auto after =
                std::upper_bound(keys_.begin(), keys_.end(), row,
                                 [](double r, const TSyncKey& key) { return r < key.Row; });
            span = static_cast<size_t>(after - keys_.begin()) - 1;
        }
    }
    last_ = span;
    const TSyncKey& from = keys_[span];
    const TSyncKey& to = keys_[span + 1];
    return Interpolate(from, to, (row - from.Row) / (to.Row - from.Row));
}

int64_t TSyncTempo::MsAtRow(int64_t row) const {
    const double rowsPerMs = BeatsPerMinute * RowsPerBeat / 60000.0;
    if (!(rowsPerMs > 0)) {
        return 0;
    }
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
