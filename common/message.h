// How Quorin reports trouble: one policy for the player, its tools and the plug-ins.
//
//   Diagnostic   one line "quorin: text" on standard error, for what went wrong while the run
//                goes on as the viewer expects: a plug-in that did not load, a missing music
//                file, a command dropped by the recursion guard. Never a box.
//   User-facing  ShowMessage (text, caption): a modal box, or "Caption: text" on standard error
//   error        where no box can be shown. The player's set-up failures, the model plug-in's
//                texture and version warnings. The run goes on after it (the caller decides
//                what "on" means).
//   Report       one line "PROGRAM: text" on standard error, what a program started from a
//                terminal tells its user: a command line it cannot use, a capture's progress
//                and result. PROGRAM is the name the program was started under.
//   Fatal error  a failure after which the program cannot go on (a project file or method list
//                that cannot be read). Code that meets one returns it or throws it (TIOError,
//                player/core/text_file.h); it never ends the process itself. Only the program's
//                top level (main) decides: it shows the error and picks the exit code.
//
// Nothing here knows a window system: a program that can show boxes installs one (SetMessageBox).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Shows a user-facing message and returns when the user has dismissed it. Shown as a box when
// a box is installed and QUORIN_MESSAGES=stderr is not set, and the box could be shown;
// otherwise the caption and the text go to standard error as one line, "Caption: text", and
// the call returns as if OK had been pressed. Headless runs and tests rely on this.
void ShowMessage(const std::string& text, const std::string& caption);

// A modal box with one OK button and no owner window. Returns false when it cannot show one
// (no display); the message then goes to standard error.
using MessageBox = bool (*)(const std::string& text, const std::string& caption);
// Installs the box ShowMessage uses; nullptr: none, every message goes to standard error.
// Applies to the copy of this module linked into the calling binary (a plug-in has its own).
void SetMessageBox(MessageBox box);
// Shows the installed box alone, recording nothing: false without a box, with
// QUORIN_MESSAGES=stderr, or when the box cannot be shown. The player lends it to plug-ins.
bool ShowMessageBox(const std::string& text, const std::string& caption);

// Tests capture messages here instead of showing them. An empty function restores the
// normal behaviour. Applies to the copy of this module linked into the calling binary.
using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;
void SetMessageSink(MessageSink sink);

// One diagnostic line on standard error, "quorin: text".
void Diagnostic(const std::string& text);
// A note: a diagnostic line of the same form that tells how the run goes rather than a mistake
// (where a plug-in came from, which file will play). Recorded like any line; NoteCount() says
// how many of the record's lines were notes, so that `--check` fails on the others only. A note
// of the player is counted in the player's record (a plug-in's lines are all mistakes).
void Note(const std::string& text);
uint64_t NoteCount();

// The run's record of trouble: every Diagnostic line ("quorin: text") and every ShowMessage
// ("Caption: text"), as written, kept in memory so that a program can show the latest ones or
// tell whether anything went wrong. A plug-in links its own copy of this module; when the
// program exports QuorinRecordDiagnostic (the player does), the plug-in's lines join the
// program's record, so the player's record holds every line of the process. Without that export
// each binary keeps its own record.
inline constexpr size_t kRecentDiagnostics = 64;
// The last kRecentDiagnostics lines of the record, oldest first.
std::vector<std::string> RecentDiagnostics();
// How many lines the record has taken since the process started (not only the recent ones).
uint64_t DiagnosticCount();

// One line on standard error, "PROGRAM: text".
void Report(const std::string& text);
// A progress line that the next one overwrites: a carriage return, "PROGRAM: text" and no line
// end. The next Report or Diagnostic ends it first; EndProgress ends it when nothing follows.
void ReportProgress(const std::string& text);
void EndProgress();
