// shaderbox's state and its view of the player.
#include "plugin_state.h"

#include <sys/stat.h>

#include <cstdio>

namespace shaderbox {

TState state;

const QuorinHost* Host() {
    return QuorinHostServices();
}

void Report(const std::string& text) {
    const QuorinHost* host = Host();
    if (host != nullptr && host->report != nullptr) {
        host->report(text.c_str());
    } else {
        std::fprintf(stderr, "quorin: shaderbox: %s\n", text.c_str());
    }
}

TFileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec,
            int64_t{info.st_size}};
}

bool Playing() {
    return Host() != nullptr;
}

void NeedHistory() {
    if (QUORIN_HOST_HAS(Host(), needs_history)) {
        Host()->needs_history();
    }
}

int64_t FrameIndex() {
    return Playing() && Host()->frame_index != nullptr ? Host()->frame_index() : state.localFrames;
}

double TimeMs() {
    return Playing() && Host()->time_ms != nullptr ? Host()->time_ms() : state.clockMs;
}

int32_t RunKind() {
    return Playing() && Host()->run_kind != nullptr ? Host()->run_kind() : QUORIN_RUN_PLAY;
}

void PictureSize(int& width, int& height) {
    if (Playing() && Host()->picture_size != nullptr) {
        int32_t w = 0, h = 0;
        Host()->picture_size(&w, &h);
        width = w;
        height = h;
    } else {
        GLint viewport[4] = {0, 0, 800, 600};
        glGetIntegerv(GL_VIEWPORT, viewport);
        width = viewport[2];
        height = viewport[3];
    }
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
}

} // namespace shaderbox
