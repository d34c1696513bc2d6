// Marks the first frame for the start-up benchmark. The player calls setTimeDLL at the start of
// every frame and never during loading, so its first call is the moment the first frame begins.
// That moment, CLOCK_MONOTONIC in nanoseconds as decimal text, goes to the file named by
// QUORIN_STAMP_FILE; without that variable the plug-in does nothing.
#include "bench/stamp.h"
#include "quorin_plugin.h"

namespace {
bool stamped = false;
} // namespace

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {}
QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}
QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {}
QUORIN_EXPORT void getBlockInfo(const char* /*info*/) {}

QUORIN_EXPORT void setTimeDLL(const char* /*milliseconds*/) {
    if (!stamped) {
        stamped = true;
        WriteStamp();
    }
}
