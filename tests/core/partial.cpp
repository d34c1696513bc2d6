// A plug-in with only some of the fixed entries (no InitDLL, ExecuteDLL or getBlockInfo), for
// the tests of calls skipped on missing entries.
#include "quorin_plugin.h"

#include <string>

namespace {

std::string& Log() {
    static std::string log;
    return log;
}

} // namespace

QUORIN_EXPORT void setTimeDLL(const char* argument) {
    Log() += std::string("setTimeDLL(") + argument + ")\n";
}
QUORIN_EXPORT void alpha(const char* argument) {
    Log() += std::string("alpha(") + argument + ")\n";
}
QUORIN_EXPORT const char* RecorderLog() {
    return Log().c_str();
}
QUORIN_EXPORT void RecorderClear() {
    Log().clear();
}
