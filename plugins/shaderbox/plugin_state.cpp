// shaderbox's state and its view of the player.
#include "plugin_state.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

namespace shaderbox {

TState state;

namespace {

// Whether this thread has a GL context current, asked of whichever of EGL and GLX the process
// has loaded (the window system's library may have loaded them privately, so by file name).
bool ContextCurrent() {
    using CurrentContext = void* (*)();
    const struct {
        const char* library;
        const char* query;
    } apis[] = {{"libEGL.so.1", "eglGetCurrentContext"},
                {"libGLX.so.0", "glXGetCurrentContext"},
                {"libGL.so.1", "glXGetCurrentContext"}};
    for (const auto& api : apis) {
        void* handle = ::dlopen(api.library, RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) {
            continue;
        }
        const auto current = reinterpret_cast<CurrentContext>(::dlsym(handle, api.query));
        const bool made = current != nullptr && current() != nullptr;
        ::dlclose(handle);
        if (made) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Names the passes the GL is still running to the player, which may wait for them once the
// library is gone (edit mode deletes the last load's context): a pass that never ends then
// ends the run through the player's watchdog, named, instead of freezing it. The player forgets
// the text when its next frame is shown.
void NameRunningPasses(TState& state) {
    std::string text;
    std::set<std::string> named;
    const auto running = [&](GLsync fence, const std::string& what) {
        if (fence != nullptr && glClientWaitSync(fence, 0, 0) == GL_TIMEOUT_EXPIRED &&
            named.insert(what).second) {
            text += (text.empty() ? "" : "; ") + what;
        }
    };
    for (auto& [fence, what] : state.drawing) {
        running(fence, what);
    }
    for (auto& [path, memory] : state.memories) {
        running(memory.fence, memory.tryingWhat);
    }
    if (!text.empty() && Playing() && Host()->set_busy != nullptr) {
        Host()->set_busy(text.c_str());
    }
}

} // namespace

TState::~TState() {
    if (!ContextCurrent()) {
        return;
    }
    NameRunningPasses(*this);
    for (auto& [name, shader] : shaders) {
        if (shader->program != 0) {
            glDeleteProgram(shader->program);
        }
    }
    for (auto& [name, buffer] : buffers) {
        DestroyRenderBuffer(buffer);
    }
    for (auto& [file, picture] : pictures) {
        DestroyTexture(picture);
    }
    for (TTexture* texture : {&frameCopy, &previous, &audio, &fft[0], &fft[1], &fft[2]}) {
        DestroyTexture(*texture);
    }
    for (auto& [fence, what] : drawing) {
        glDeleteSync(fence);
    }
    for (auto& [path, memory] : memories) {
        if (memory.fence != nullptr) {
            glDeleteSync(memory.fence);
        }
    }
    DestroySharedTextures();
}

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
