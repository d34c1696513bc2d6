#include "common/message.h"

#include <dlfcn.h>

#include <cerrno> // program_invocation_short_name
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// This module's settings in the binary it is linked into: what the program installed, and
// whether a progress line waits for its line end.
struct MessageSettings {
    MessageSink sink;
    MessageBox box = nullptr;
    bool progressOpen = false;
    std::deque<std::string> recent; // the last diagnostic lines
    uint64_t diagnostics = 0;       // diagnostic lines so far
};

MessageSettings& Settings() {
    static MessageSettings settings;
    return settings;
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

void SetMessageSink(MessageSink sink) {
    Settings().sink = std::move(sink);
}

void SetMessageBox(MessageBox box) {
    Settings().box = box;
}

bool ShowSdlMessageBox(const std::string& text, const std::string& caption) {
    // int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message,
    //                              SDL_Window* window), with its icon flags.
    using ShowSimpleMessageBox = int (*)(uint32_t, const char*, const char*, void*);
    constexpr uint32_t kErrorIcon = 0x10;
    constexpr uint32_t kWarningIcon = 0x20;
    const auto show =
        reinterpret_cast<ShowSimpleMessageBox>(::dlsym(RTLD_DEFAULT, "SDL_ShowSimpleMessageBox"));
    if (show == nullptr) {
        return false;
    }
    const uint32_t icon = caption == "Error" ? kErrorIcon : kWarningIcon;
    return show(icon, caption.c_str(), text.c_str(), nullptr) == 0;
}

void ShowMessage(const std::string& text, const std::string& caption) {
    MessageSettings& settings = Settings();
    if (settings.sink) {
        settings.sink(text, caption);
        return;
    }
    if (settings.box != nullptr && !MessagesToStderr() && settings.box(text, caption)) {
        return;
    }
    WriteLine(caption.c_str(), text);
}

void Diagnostic(const std::string& text) {
    WriteLine("quorin", text);
    MessageSettings& settings = Settings();
    settings.recent.push_back(text);
    if (settings.recent.size() > kRecentDiagnostics) {
        settings.recent.pop_front();
    }
    ++settings.diagnostics;
}

std::vector<std::string> RecentDiagnostics() {
    const std::deque<std::string>& recent = Settings().recent;
    return {recent.begin(), recent.end()};
}

uint64_t DiagnosticCount() {
    return Settings().diagnostics;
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
