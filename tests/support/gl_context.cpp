/*
 * Opens a hidden SDL window with a GL context and reads its picture back. The constructor stops at
 * the first step that fails, after printing SDL's message, and the two pointers record how far it
 * got; the destructor releases what they hold. Swap and the reading methods need a context that
 * was made, and reading uses whichever context is current.
 */
#include "tests/support/gl_context.h"

#include "common/leak_reports.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>

namespace testing_support {

GLContext::GLContext(int width, int height) : width_(width), height_(height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "GLContext: %s\n", SDL_GetError());
        return;
    }
    // SDL picks the pixel format when it creates the window, so the attributes have to be set
    // before that.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        std::fprintf(stderr, "GLContext: %s\n", SDL_GetError());
        return;
    }
    window_ = window;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        std::fprintf(stderr, "GLContext: %s\n", SDL_GetError());
        return;
    }
    // Set only once a context exists, because Ok() looks at this pointer alone.
    context_ = context;
    SDL_GL_MakeCurrent(window, context);
    glViewport(0, 0, width, height);
    KeepLoadedLibrariesForLeakReports();
}

// The context goes first, since it was made for the window.
GLContext::~GLContext() {
    if (context_ != nullptr) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

unsigned GLContext::WindowId() const {
    return window_ != nullptr ? SDL_GetWindowID(static_cast<SDL_Window*>(window_)) : 0;
}

void GLContext::Swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

std::vector<unsigned char> GLContext::ReadPixels() const {
    std::vector<unsigned char> pixels(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::array<unsigned char, 4> GLContext::PixelAt(int x, int y) const {
    std::array<unsigned char, 4> pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: at height 600, y = 0 reads row 599 and y = 599 reads row 0.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

void GLContext::SavePpm(const std::filesystem::path& path) const {
    const std::vector<unsigned char> pixels = ReadPixels();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
    // The last row read is the top of the picture, and PPM wants that one first.
    for (int row = height_ - 1; row >= 0; --row) {
        for (int x = 0; x < width_; ++x) {
            // Writes three of each pixel's four bytes, since PPM has no alpha.
            std::fwrite(&pixels[(static_cast<size_t>(row) * width_ + x) * 4], 1, 3, f);
        }
    }
    std::fclose(f);
}

} // namespace testing_support
