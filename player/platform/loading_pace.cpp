/*
 * Decides which requested loading screens get drawn. Begin resets the counts, Ask draws or
 * remembers each request, and Finish hands back the last remembered one.
 */
#include "player/platform/loading_pace.h"

#include <chrono>
#include <utility>

namespace {

double SteadySeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

} // namespace

TLoadingScreenPace::TLoadingScreenPace(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {}

void TLoadingScreenPace::Begin(double intervalSeconds, bool seen) {
    // A negative or NaN interval also becomes 0, which turns the time limit off.
    interval_ = intervalSeconds > 0.0 ? intervalSeconds : 0.0;
    seen_ = seen;
    pending_ = false;
    drawn_ = 0;
    leftOut_ = 0;
}

bool TLoadingScreenPace::Ask(int32_t progress) {
    const double now = clock_();
    // The drawn_ test comes first because lastDrawn_ may still hold a time from the previous load.
    const bool draw = drawn_ == 0 || (seen_ && (interval_ == 0.0 || now - lastDrawn_ >= interval_));
    if (draw) {
        lastDrawn_ = now;
        pending_ = false;
        ++drawn_;
    } else {
        pending_ = true;
        pendingProgress_ = progress;
        ++leftOut_;
    }
    return draw;
}

bool TLoadingScreenPace::TakeFontWish() {
    return std::exchange(fontWanted_, false);
}

bool TLoadingScreenPace::Finish(int32_t& progress) {
    if (!pending_) {
        return false;
    }
    pending_ = false;
    progress = pendingProgress_;
    lastDrawn_ = clock_();
    ++drawn_;
    // Ask had counted this screen as left out; moving it keeps the two counts adding up to the
    // number of requests.
    --leftOut_;
    return true;
}
