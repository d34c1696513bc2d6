/*
 * Watches for a stalled frame from a second thread. FrameFinished stores a time that Watch
 * compares with the limit about every 250 ms; that time is atomic, so the drawing thread takes no
 * lock. The mutex and condition variable serve only to stop the thread.
 */
#include "player/platform/frame_watchdog.h"

#include "common/message.h"
#include "player/core/host_services.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t LimitMs() {
    const char* text = std::getenv("QUORIN_FRAME_TIMEOUT");
    if (text != nullptr) {
        char* end = nullptr;
        const long seconds = std::strtol(text, &end, 10);
        // The whole text must be a number in range: "30" gives 30000 ms, while "30s", "0" or an
        // empty text falls through to the default.
        if (end != text && *end == '\0' && seconds >= 1 && seconds <= 3600) {
            return seconds * 1000;
        }
    }
    return 10000;
}

} // namespace

// thread_ is declared last, so everything Watch reads is initialised before the thread starts.
TFrameWatchdog::TFrameWatchdog()
    : limitMs_(LimitMs()), lastFrameMs_(NowMs()), thread_([this] { Watch(); }) {}

TFrameWatchdog::~TFrameWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or the wake-up could fall between Watch's check and its sleep.
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TFrameWatchdog::FrameFinished() {
    lastFrameMs_.store(NowMs());
}

void TFrameWatchdog::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) {
        const int64_t waited = NowMs() - lastFrameMs_.load();
        if (waited < limitMs_) {
            continue;
        }
        const std::string busy = HostBusy();
        if (busy.empty()) {
            continue;
        }
        Diagnostic("no frame has finished for " + std::to_string(waited / 1000) +
                   " s; still drawing: " + busy + "; ending the run");
        std::_Exit(kHungExitCode); // the player's thread is stuck inside GL: nothing can unwind
    }
}
