// A plug-in that records every call it receives, for the host and player tests.
//
// Each call is one line "NAME(ARG)". The lines are kept in memory (RecorderLog, RecorderClear,
// for tests that load it in-process) and, when QUORIN_RECORDER_LOG names a file, appended to it
// (for tests that run the player as a child process). Built a second time as recorder_v2, whose
// lines start with "v2 ": a rebuilt plug-in, for the tests of edit mode's reload.
#include "quorin_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef QUORIN_RECORDER_TAG
#define QUORIN_RECORDER_TAG ""
#endif

namespace {

std::string& Log() {
    static std::string log;
    return log;
}

void Record(const char* entry, const char* argument) {
    std::string line = std::string(QUORIN_RECORDER_TAG) + entry + "(" +
                       (argument != nullptr ? argument : "<null>") + ")\n";
    Log() += line;
    if (const char* path = std::getenv("QUORIN_RECORDER_LOG")) {
        if (FILE* f = std::fopen(path, "ab")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    }
}

} // namespace

QUORIN_EXPORT void InitDLL(const char* argument) {
    Record("InitDLL", argument);
}
QUORIN_EXPORT void ExecuteDLL(const char* argument) {
    Record("ExecuteDLL", argument);
}
QUORIN_EXPORT void setTimeDLL(const char* argument) {
    Record("setTimeDLL", argument);
}
QUORIN_EXPORT void getBlockInfo(const char* argument) {
    Record("getBlockInfo", argument);
}
QUORIN_EXPORT void FreeDLL(const char* argument) {
    Record("FreeDLL", argument);
}
QUORIN_EXPORT void alpha(const char* argument) {
    Record("alpha", argument);
}
QUORIN_EXPORT void beta(const char* argument) {
    Record("beta", argument);
}
QUORIN_EXPORT void draw(const char* argument) {
    Record("draw", argument);
}
QUORIN_EXPORT void draw2(const char* argument) {
    Record("draw2", argument);
}

QUORIN_EXPORT const char* RecorderLog() {
    return Log().c_str();
}
QUORIN_EXPORT void RecorderClear() {
    Log().clear();
}
