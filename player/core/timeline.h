// The timeline's units and its start rule, in one place.
//
// Timeline positions are ticks of 6.25 ms (160 a second). While the music plays the position
// moves in steps of 20 ticks, one every full 125 ms of the clock. No layer runs at positions 0
// and 20: the first layers run at position 40, 250 ms after the start. Block bounds are ticks and
// reach plug-ins as milliseconds, ticks x 6.25 rounded half to even (the rounding mode the
// player sets at start).
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr double kMsPerTick = 6.25;
inline constexpr int32_t kTicksPerStep = 20;
inline constexpr int32_t kMsPerStep = 125;
// The first position of the clock's steps at which layers run.
inline constexpr int32_t kFirstLayerPosition = 2 * kTicksPerStep;

// The position the clock `ms` gives while the music plays.
inline int32_t PositionAt(int32_t ms) {
    return kTicksPerStep * (ms / kMsPerStep);
}

// Whether layers run at `position`: above 20, so not in the first 250 ms.
inline bool LayersRunAt(int64_t position) {
    return position > kTicksPerStep;
}

// Ticks as milliseconds, as block bounds are sent to plug-ins.
inline int64_t TicksToMs(int64_t ticks) {
    return std::llrint(static_cast<double>(ticks) * kMsPerTick);
}

// Ticks as seconds, exactly (6.25 ms is a binary fraction of a second).
inline double TicksToSeconds(int64_t ticks) {
    return static_cast<double>(ticks) * kMsPerTick / 1000.0;
}
