/*
 * Works out the numbers a shared capture is planned with: the processors it may use, its last
 * frame, the processes that memory allows and the range each one takes. The functions keep no
 * state between calls; RunCaptureJobs turns each range from SplitFrames into one process. A limit
 * that cannot be read is passed over: the frame or process count then stays as the other limits
 * leave it.
 */
#include "player/capture/capture_plan.h"

#include "common/message.h"
#include "player/core/audio_file.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

int32_t UsableProcessors() {
    // The set may be larger than a cpu_set_t on machines with very many processors.
    for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        const size_t bytes = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(bytes, set);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read) {
            return std::max(1, count);
        }
        // EINVAL means the set is too small for the kernel's mask, so a set twice as large is
        // tried; after another error a larger one would not help.
        if (errno != EINVAL) {
            break;
        }
    }
    return static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
}

std::vector<std::pair<int64_t, int64_t>> SplitFrames(int64_t first, int64_t last, int32_t jobs) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    const int64_t count = last - first + 1;
    if (count <= 0 || jobs <= 0) {
        return ranges;
    }
    const int64_t parts = std::min<int64_t>(jobs, count);
    int64_t next = first;
    for (int64_t i = 0; i < parts; ++i) {
        // The first `count % parts` ranges take one frame more: frames 0 to 9 among 4 jobs become
        // 0-2, 3-5, 6-7 and 8-9.
        const int64_t size = count / parts + (i < count % parts ? 1 : 0);
        ranges.emplace_back(next, next + size - 1);
        next += size;
    }
    return ranges;
}

int64_t KnownLastFrame(const TCaptureSettings& settings) {
    int64_t last = settings.lastFrame;
    const auto limit = [&last](int64_t frames) {
        // A negative `last` means no limit so far; otherwise the earliest end wins. 300 frames end
        // at frame 299.
        last = last < 0 ? frames - 1 : std::min(last, frames - 1);
    };
    if (settings.durationMs > 0) {
        limit(FramesBefore(settings.durationMs, settings.fps));
    }
    std::string ignored;
    if (const int64_t music = MusicLengthMs(ChooseMusicFile().c_str(), ignored); music >= 0) {
        limit(FramesBefore(music - settings.startMs, settings.fps));
    }
    return last;
}

int64_t ParseMemAvailable(const std::string& meminfo) {
    const std::string key = "MemAvailable:";
    for (size_t at = meminfo.find(key); at != std::string::npos; at = meminfo.find(key, at + 1)) {
        // The key counts only at the start of a line, not inside a longer name.
        if (at != 0 && meminfo[at - 1] != '\n') {
            continue;
        }
        long long kib = 0;
        char unit[8] = {};
        if (std::sscanf(meminfo.c_str() + at + key.size(), " %lld %7s", &kib, unit) == 2 &&
            std::string(unit) == "kB" && kib >= 0) {
            return static_cast<int64_t>(kib) * 1024;
        }
    }
    return -1;
}

int32_t JobsThatFit(int32_t jobs, int64_t available, int64_t perProcess) {
    if (available < 0 || perProcess <= 0) {
        return jobs;
    }
    // One process is kept even when none fits: 10 GB at 3 GB each gives 3, 2 GB gives 1. `jobs`
    // must be at least 1, or the clamp's bounds cross.
    return static_cast<int32_t>(std::clamp<int64_t>(available / perProcess, 1, jobs));
}

int32_t JobsForMemory(int32_t jobs, const TCaptureSettings& settings) {
    std::ifstream file("/proc/meminfo");
    std::ostringstream text;
    text << file.rdbuf();
    // Without a readable file the text is empty, this is -1, and JobsThatFit leaves `jobs` as it
    // is.
    const int64_t available = ParseMemAvailable(text.str());
    const int64_t perProcess = CaptureProcessBytes(settings);
    const int32_t fit = JobsThatFit(jobs, available, perProcess);
    const auto gigabytes = [](int64_t bytes) {
        char number[32];
        std::snprintf(number, sizeof number, "%.1f GB", static_cast<double>(bytes) / 1e9);
        return std::string(number);
    };
    const std::string need = "a capture process of " + std::to_string(settings.width) + " x " +
                             std::to_string(settings.height) + " pictures takes up to about " +
                             gigabytes(perProcess);
    if (fit < jobs) {
        Report(std::to_string(jobs) + " processes lowered to " + std::to_string(fit) + ": " + need +
               ", and " + gigabytes(available) + " of memory is available");
    } else if (available >= 0 && perProcess > available) {
        Report(need + ", more than the " + gigabytes(available) +
               " of memory available: it may fail");
    }
    return fit;
}
