// What pictures the OpenGL in use can render, asked before a capture starts: a size it cannot
// take is refused before anything is rendered or removed, naming the limit, rather than when the
// window opens (in every process of a capture shared among processes).
#pragma once

#include <cstdint>
#include <string>

// The limits a picture rendered offscreen meets, as the context reports them; 0: not told.
struct TRenderLimits {
    int32_t RenderbufferSide = 0; // GL_MAX_RENDERBUFFER_SIZE
    int32_t ViewportWidth = 0;    // GL_MAX_VIEWPORT_DIMS
    int32_t ViewportHeight = 0;
};

// Opens a hidden window with an OpenGL context (SDL's offscreen driver when there is no
// display, as a capture does), reads its limits and closes it again. False, with `error` saying
// why, when no context can be made.
bool ReadRenderLimits(TRenderLimits& limits, std::string& error);

// True when width x height pictures fit `limits`; else false, with `why` naming the limit.
bool RenderLimitsTake(const TRenderLimits& limits, int32_t width, int32_t height, std::string& why);
