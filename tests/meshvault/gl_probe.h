// Helpers for looking at what the model drawing sends to GL: one shared offscreen context,
// feedback-mode capture and selection-mode hits.
#pragma once

#include "plugins/meshvault/unit3ds.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace meshvault_probe {

// One GL context for the whole test program, made on first use and never destroyed: destroying
// it unloads the GL driver, whose own allocations would then show up as unnamed leaks.
testing_support::GLContext& SharedGL();

// Viewport 800x600, identity projection and modelview, no lighting, texturing or culling,
// white colour, texture coordinate (0, 0), empty name stack.
void ResetState();

// A vertex as feedback mode reports it (GL_3D_COLOR_TEXTURE): window position, colour and
// texture coordinate.
struct FeedbackVertex {
    std::array<float, 3> window;
    std::array<float, 4> color;
    std::array<float, 4> tex;
};
// One primitive: GL_POLYGON_TOKEN, GL_LINE_TOKEN (a reset counts as a line), GL_POINT_TOKEN.
struct FeedbackPrimitive {
    GLenum kind;
    std::vector<FeedbackVertex> vertices;
};
// `floats`: room for the feedback, 11 floats a vertex and 2 a polygon.
std::vector<FeedbackPrimitive> Feedback(const std::function<void()>& draw, size_t floats = 1 << 16);

// Where a model-space point lands with ResetState's matrices: (x, y) in pixels, z in 0..1.
std::array<float, 3> WindowOf(float x, float y, float z);

// The names of each selection hit record, in record order.
std::vector<std::vector<GLuint>> SelectionHits(const std::function<void()>& draw);

// Texture hooks that make a real 2 x 2 texture (four colours, nearest filtering) for any name,
// so that materials with a map are Textured without files on disk; release deletes it.
TTextureHooks AnyTextureHooks();

// A model read from a 3DS file built in code.
std::unique_ptr<T3DModel> Load(const writer3ds::Chunk& file);

} // namespace meshvault_probe
