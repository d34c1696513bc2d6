#include "common/message.h"

#include <dlfcn.h>

#include <cerrno> // program_invocation_short_name
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// This module's settings in the binary it is linked into: what the program installed, and
// whether a progress line waits for its line end.
struct MessageSettings {
    MessageSink sink;
    MessageBox box = nullptr;
    bool progressOpen = false;
};

MessageSettings& Settings() {
    static MessageSettings settings;
    return settings;
}

// This binary's record of trouble (message.h). Guarded: an audio or timer thread may report.
struct DiagnosticRecord {
    std::mutex mutex;
    std::deque<std::string> recent; // at most kRecentDiagnostics
    uint64_t count = 0;
    uint64_t notes = 0; // of `count`, the lines that were notes
};

DiagnosticRecord& Record() {
    static DiagnosticRecord record;
    return record;
}

void RecordHere(const char* line) {
    DiagnosticRecord& record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    if (record.recent.size() == kRecentDiagnostics) {
        record.recent.pop_front();
    }
    record.recent.emplace_back(line);
    ++record.count;
}

// Into the program's record when the program exports one (a plug-in in the player), else into
// this binary's own.
void RecordLine(const std::string& line) {
    using Recorder = void (*)(const char*);
    static const auto processRecorder =
        reinterpret_cast<Recorder>(::dlsym(RTLD_DEFAULT, "QuorinRecordDiagnostic"));
    if (processRecorder != nullptr) {
        processRecorder(line.c_str());
    } else {
        RecordHere(line.c_str());
    }
}

bool MessagesToStderr() {
    const char* mode = std::getenv("QUORIN_MESSAGES");
    return mode != nullptr && std::strcmp(mode, "stderr") == 0;
}

void WriteLine(const char* prefix, const std::string& text) {
    EndProgress();
    std::fprintf(stderr, "%s: %s\n", prefix, text.c_str());
    std::fflush(stderr);
}

} // namespace

// Found by name at run time (RecordLine); the player exports it from its executable.
extern "C" __attribute__((visibility("default"))) void QuorinRecordDiagnostic(const char* line) {
    RecordHere(line);
}

std::vector<std::string> RecentDiagnostics() {
    DiagnosticRecord& record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    return {record.recent.begin(), record.recent.end()};
}

uint64_t DiagnosticCount() {
    DiagnosticRecord& record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    return record.count;
}

void SetMessageSink(MessageSink sink) {
    Settings().sink = std::move(sink);
}

void SetMessageBox(MessageBox box) {
    Settings().box = box;
}

bool ShowMessageBox(const std::string& text, const std::string& caption) {
    const MessageBox box = Settings().box;
    return box != nullptr && !MessagesToStderr() && box(text, caption);
}

void ShowMessage(const std::string& text, const std::string& caption) {
    RecordLine(caption + ": " + text);
    MessageSettings& settings = Settings();
    if (settings.sink) {
        settings.sink(text, caption);
        return;
    }
    if (ShowMessageBox(text, caption)) {
        return;
    }
    WriteLine(caption.c_str(), text);
}

void Diagnostic(const std::string& text) {
    RecordLine("quorin: " + text);
    WriteLine("quorin", text);
}

void Note(const std::string& text) {
    {
        DiagnosticRecord& record = Record();
        const std::lock_guard<std::mutex> lock(record.mutex);
        ++record.notes;
    }
    Diagnostic(text);
}

uint64_t NoteCount() {
    DiagnosticRecord& record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    return record.notes;
}

void Report(const std::string& text) {
    WriteLine(program_invocation_short_name, text);
}

void ReportProgress(const std::string& text) {
    std::fprintf(stderr, "\r%s: %s", program_invocation_short_name, text.c_str());
    std::fflush(stderr);
    Settings().progressOpen = true;
}

void EndProgress() {
    if (Settings().progressOpen) {
        Settings().progressOpen = false;
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}
