// The moment the start-up benchmark measures to: CLOCK_MONOTONIC in nanoseconds, as decimal
// text, written to the file named by QUORIN_STAMP_FILE (nothing without that variable).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

inline void WriteStamp() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = std::getenv("QUORIN_STAMP_FILE");
    if (path == nullptr) {
        return;
    }
    // Written under another name and renamed, so a reader never sees half a number.
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.part", path);
    if (std::FILE* file = std::fopen(temporary, "w")) {
        std::fprintf(file, "%lld\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(file);
        std::rename(temporary, path);
    }
}
