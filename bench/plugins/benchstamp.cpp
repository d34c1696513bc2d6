// Marks the first frame for the start-up benchmark. The player calls setTimeDLL at the start of
// every frame and never during loading, so its first call is the moment the first frame begins.
// That moment, CLOCK_MONOTONIC in nanoseconds as decimal text, goes to the file named by
// QUORIN_STAMP_FILE; without that variable the plug-in does nothing.
#include "quorin_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
bool stamped = false;
} // namespace

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {}
QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}
QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {}
QUORIN_EXPORT void getBlockInfo(const char* /*info*/) {}

QUORIN_EXPORT void setTimeDLL(const char* /*milliseconds*/) {
    if (stamped) {
        return;
    }
    stamped = true;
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
