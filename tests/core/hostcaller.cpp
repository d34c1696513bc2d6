// A plug-in built for the second contract that uses the player's host services: `report` hands
// its argument to the player's report, `probe` records what the services tell of the frame,
// `box` shows its argument in the player's message box, `note` "KEY:TEXT" gives the player a
// HUD note (KEY alone removes it). Its
// log reads like the recorder's (RecorderLog, RecorderClear). Built a second time as
// hostcaller_next, which claims a contract newer than the player's.
#include "quorin_plugin.h"

#include <cstdio>
#include <string>

#ifndef QUORIN_HOSTCALLER_VERSION
QUORIN_PLUGIN_VERSION()
#else
QUORIN_EXPORT int32_t QuorinPluginApiVersion(void) {
    return QUORIN_HOSTCALLER_VERSION;
}
#endif

namespace {

std::string& Log() {
    static std::string log;
    return log;
}

} // namespace

QUORIN_METHOD(report) {
    if (const QuorinHost* host = QuorinHostServices()) {
        host->report(argument);
    }
}

QUORIN_METHOD(probe) {
    const QuorinHost* host = QuorinHostServices();
    if (host == nullptr) {
        Log() += "probe(no host)\n";
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    host->picture_size(&width, &height);
    char line[160];
    std::snprintf(line, sizeof line, "probe(%s) t=%g frame=%lld size=%dx%d kind=%d version=%u\n",
                  argument, host->time_ms(), static_cast<long long>(host->frame_index()), width,
                  height, host->run_kind(), host->version);
    Log() += line;
}

QUORIN_METHOD(box) {
    const QuorinHost* host = QuorinHostServices();
    const bool shown = QUORIN_HOST_HAS(host, message_box) && host->message_box(argument, "Warning");
    Log() += std::string("box(") + argument + ") shown=" + (shown ? "1" : "0") + "\n";
}

QUORIN_METHOD(note) {
    const QuorinHost* host = QuorinHostServices();
    if (QUORIN_HOST_HAS(host, hud_note)) {
        const std::string text(argument);
        const size_t colon = text.find(':');
        host->hud_note(text.substr(0, colon).c_str(),
                       colon == std::string::npos ? nullptr : text.c_str() + colon + 1);
    }
}

QUORIN_EXPORT const char* RecorderLog() {
    return Log().c_str();
}
QUORIN_EXPORT void RecorderClear() {
    Log().clear();
}
