// An OpenGL context for tests, with no display: SDL's offscreen video driver (Mesa llvmpipe).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class GLContext {
public:
    // A hidden window of width x height with a double-buffered RGBA context and a depth buffer,
    // made current. Ok() tells whether it worked; tests skip otherwise.
    GLContext(int width = 800, int height = 600);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool Ok() const { return context_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    unsigned WindowId() const;
    void Swap();

    // The current read buffer as RGBA rows from the bottom up.
    std::vector<unsigned char> ReadPixels() const;
    // The pixel at (x, y), x from the left and y from the top, as RGBA.
    std::array<unsigned char, 4> PixelAt(int x, int y) const;
    // Writes the current read buffer as a binary PPM, top row first (for a person to look at).
    void SavePpm(const std::filesystem::path& path) const;

private:
    void* window_ = nullptr;  // SDL_Window*
    void* context_ = nullptr; // SDL_GLContext
    int width_;
    int height_;
};

#define QUORIN_REQUIRE_GL(ctx)                                                                     \
    do {                                                                                           \
        if (!(ctx).Ok())                                                                           \
            GTEST_SKIP() << "no offscreen OpenGL context available";                               \
    } while (0)

} // namespace testing_support
