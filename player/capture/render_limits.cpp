/*
 * Asks the OpenGL driver for its size limits through a short-lived hidden window, and compares
 * picture sizes with them. ReadRenderLimits starts SDL's video and stops it again before it
 * returns; RenderLimitsTake needs neither SDL nor a context, just the numbers. A limit of 0 means
 * unknown and refuses nothing.
 */
#include "player/capture/render_limits.h"

#include "common/leak_reports.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace {

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

bool StartVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        return true;
    }
    // No display: the capture renders through SDL's offscreen driver (window.cpp does the same).
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    // The override priority makes the hint win over a driver chosen through the environment.
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

} // namespace

bool ReadRenderLimits(TRenderLimits& limits, std::string& error) {
    if (!StartVideo()) {
        error = std::string("no video driver starts: ") + SDL_GetError();
        return false;
    }
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    // Covers a missing window as well as a missing context. The SDL message is copied here, before
    // the cleanup calls can replace it.
    if (context == nullptr) {
        error = std::string("no OpenGL context can be made: ") + SDL_GetError();
    } else {
        // The driver is unloaded when the video subsystem stops, which would leave the leak
        // checker unable to name its allocations.
        KeepLoadedLibrariesForLeakReports();
        // Zero from the start, because a query that fails leaves its variable untouched; the limit
        // then reads as unknown.
        GLint side = 0;
        GLint viewport[2] = {};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &side);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        // A context without framebuffer objects reports an error and no size: the window says so.
        while (glGetError() != GL_NO_ERROR) {
        }
        limits.RenderbufferSide = side;
        limits.ViewportWidth = viewport[0];
        limits.ViewportHeight = viewport[1];
        SDL_GL_DeleteContext(context);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    // Balances the one successful start in StartVideo. SDL counts starts, so video that was
    // already running for another user stays up.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The context is already deleted; its pointer only tells whether one was made.
    return context != nullptr;
}

bool RenderLimitsTake(const TRenderLimits& limits, int32_t width, int32_t height,
                      std::string& why) {
    const std::string size = SizeText(width, height);
    // One number bounds both sides: with 8192, a picture of 7680 x 4320 passes and one of 4320 x
    // 8193 does not.
    if (limits.RenderbufferSide > 0 &&
        (width > limits.RenderbufferSide || height > limits.RenderbufferSide)) {
        why = "this OpenGL renders pictures of at most " +
              SizeText(limits.RenderbufferSide, limits.RenderbufferSide) +
              " pixels (GL_MAX_RENDERBUFFER_SIZE " + std::to_string(limits.RenderbufferSide) +
              "), not " + size;
        return false;
    }
    if (limits.ViewportWidth > 0 && limits.ViewportHeight > 0 &&
        (width > limits.ViewportWidth || height > limits.ViewportHeight)) {
        why = "this OpenGL draws into viewports of at most " +
              SizeText(limits.ViewportWidth, limits.ViewportHeight) +
              " pixels (GL_MAX_VIEWPORT_DIMS), not " + size;
        return false;
    }
    return true;
}
