// A frame that never finishes (a shader looping for ever, say) would leave the player hanging
// with nothing said. The watchdog is a thread that sees when the last frame finished: when none
// has for its limit while a plug-in said what it was busy with (QuorinHost.set_busy), it tells
// that on standard error and ends the process with kHungExitCode. A wait with nothing busy (a
// message box, a long load) is left alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Exit code of a run ended by the watchdog (EX_SOFTWARE of sysexits.h).
inline constexpr int kHungExitCode = 70;

class TFrameWatchdog {
public:
    // The limit is 10 s, or QUORIN_FRAME_TIMEOUT seconds (1 to 3600) when that is set.
    TFrameWatchdog();
    ~TFrameWatchdog();
    TFrameWatchdog(const TFrameWatchdog&) = delete;
    TFrameWatchdog& operator=(const TFrameWatchdog&) = delete;

    // After every frame.
    void FrameFinished();

private:
    void Watch();

    int64_t limitMs_;
    std::atomic<int64_t> lastFrameMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
