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

// The player's message box for the model plug-in's messages (texture and version problems);
// false without a player or a box, and the message then goes to standard error.
inline bool ShowHostMessageBox(const std::string& text, const std::string& caption) {
    const QuorinHost* host = QuorinHostServices();
    return QUORIN_HOST_HAS(host, message_box) && host->message_box(text.c_str(), caption.c_str());
}
