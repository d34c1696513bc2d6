#include "common/message.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

bool MessagesToStderr() {
    const char* mode = std::getenv("QUORIN_MESSAGES");
    return mode != nullptr && std::strcmp(mode, "stderr") == 0;
}

} // namespace

void SetMessageSink(MessageSink sink) {
    Sink() = std::move(sink);
}

void ShowMessage(const std::string& text, const std::string& caption) {
    if (Sink()) {
        Sink()(text, caption);
        return;
    }
    if (!MessagesToStderr()) {
        const Uint32 icon = caption == "Error" ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
        if (SDL_ShowSimpleMessageBox(icon, caption.c_str(), text.c_str(), nullptr) == 0) {
            return;
        }
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

void Diagnostic(const std::string& text) {
    std::fprintf(stderr, "quorin: %s\n", text.c_str());
    std::fflush(stderr);
}
