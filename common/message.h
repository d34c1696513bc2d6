// Modal message boxes: the player's error reports and the model plug-in's texture and version
// warnings. A box has a text, a caption and one OK button, and no owner window.
//
// Where no box can be shown (no display), or when QUORIN_MESSAGES=stderr is set, the caption and
// the text are written to standard error as one line, "Caption: text", and the call returns as
// if OK had been pressed. Headless runs and tests rely on this.
#pragma once

#include <functional>
#include <string>

// Shows the message and returns when the user has dismissed it.
void ShowMessage(const std::string& text, const std::string& caption);

// Tests capture messages here instead of showing them. An empty function restores the
// normal behaviour. Applies to the copy of this module linked into the calling binary.
using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;
void SetMessageSink(MessageSink sink);

// One diagnostic line on standard error, "quorin: text". For what a viewer never sees: a
// plug-in that failed to load, a missing music file, a command dropped by the recursion guard.
void Diagnostic(const std::string& text);
