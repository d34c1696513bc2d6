// Marks moments of a run for the start-up benchmark (bench/stamp.h).
//   setTimeDLL  the player calls it at the start of every frame and never while loading: its
//               first call is the start of the first frame (QUORIN_STAMP_FILE).
//   content     a listed method the benchmark calls from a layer it adds after the demo's own:
//               its first call comes once the first frame that runs the layers has drawn them
//               (QUORIN_CONTENT_STAMP_FILE), with the CPU time at the start of that frame.
// Without those variables the plug-in does nothing.
#include "bench/stamp.h"
#include "quorin_plugin.h"

namespace {
bool firstFrameStamped = false;
bool contentStamped = false;
long long frameStartCpu = 0; // the process's CPU time at the last setTimeDLL, in nanoseconds
} // namespace

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {}
QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}
QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {}
QUORIN_EXPORT void getBlockInfo(const char* /*info*/) {}

QUORIN_EXPORT void setTimeDLL(const char* /*milliseconds*/) {
    if (!contentStamped) {
        frameStartCpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    }
    if (!firstFrameStamped) {
        firstFrameStamped = true;
        WriteStamp(kFirstFrameStamp);
    }
}

QUORIN_EXPORT void content(const char* /*unused*/) {
    if (!contentStamped) {
        contentStamped = true;
        WriteStamp(kContentStamp, frameStartCpu);
    }
}
