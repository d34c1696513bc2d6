// How the model plug-in tells its author about a mistake: through the player, which names the
// demo line being run and tells each text once per place; without a player (a test program or a
// tool that links these libraries directly), as one diagnostic line "quorin: text".
#pragma once

#include "common/message.h"
#include "quorin_plugin.h"

#include <string>

inline void ReportProblem(const std::string& text) {
    if (const QuorinHost* host = QuorinHostServices(); QUORIN_HOST_HAS(host, report)) {
        host->report(text.c_str());
        return;
    }
    Diagnostic(text);
}
