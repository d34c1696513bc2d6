// The moments the start-up benchmark measures to. A stamp is two decimal numbers on one line:
// CLOCK_MONOTONIC and the process's CPU time (CLOCK_PROCESS_CPUTIME_ID, all its threads), both
// in nanoseconds, written to the file named by an environment variable (nothing without it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

// The first frame begins.
constexpr const char* kFirstFrameStamp = "QUORIN_STAMP_FILE";
// The first frame that shows the demo's content has drawn it.
constexpr const char* kContentStamp = "QUORIN_CONTENT_STAMP_FILE";

inline long long Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// `frameCpu`, when not negative, is written as a third number: the process's CPU time when the
// frame being stamped began.
inline void WriteStamp(const char* variable, long long frameCpu = -1) {
    const long long wall = Nanoseconds(CLOCK_MONOTONIC);
    const long long cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const char* path = std::getenv(variable);
    if (path == nullptr) {
        return;
    }
    // Written under another name and renamed, so a reader never sees half a line.
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.part", path);
    if (std::FILE* file = std::fopen(temporary, "w")) {
        if (frameCpu >= 0) {
            std::fprintf(file, "%lld %lld %lld\n", wall, cpu, frameCpu);
        } else {
            std::fprintf(file, "%lld %lld\n", wall, cpu);
        }
        std::fclose(file);
        std::rename(temporary, path);
    }
}
