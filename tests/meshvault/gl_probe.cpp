/*
 * Turns what GL draws into plain data that a test can compare. Feedback() and SelectionHits()
 * share one pattern: hand GL a buffer, switch the render mode, run the caller's draw function,
 * then switch back to GL_RENDER, whose return value tells how much was recorded, and parse the
 * buffer into vectors. Both need a current context, and ResetState() gives them the view whose
 * results WindowOf() works out by hand. AnyTextureHooks() and Load() supply the textures and
 * models to draw.
 */
#include "tests/meshvault/gl_probe.h"

#include <cstddef>

namespace meshvault_probe {

testing_support::GLContext& SharedGL() {
    static auto* gl = new testing_support::GLContext();
    return *gl;
}

void ResetState() {
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glTexCoord2f(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Each call takes one recorded error, so this runs until none is left; an old error would
    // otherwise turn up in a later test's glGetError() check.
    while (glGetError() != GL_NO_ERROR) {
    }
}

std::vector<FeedbackPrimitive> Feedback(const std::function<void()>& draw, size_t floats) {
    std::vector<GLfloat> buffer(floats);
    // GL refuses to enter feedback mode without a buffer, so this comes before glRenderMode.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<FeedbackPrimitive> out;
    size_t i = 0;
    const auto readVertex = [&]() {
        FeedbackVertex v{};
        for (float& f : v.window) {
            f = buffer[i++];
        }
        for (float& f : v.color) {
            f = buffer[i++];
        }
        for (float& f : v.tex) {
            f = buffer[i++];
        }
        return v;
    };
    // A negative count means the feedback did not fit, and the result is then empty. A triangle's
    // record takes 35 floats: token, vertex count and 3 x 11 for the vertices.
    while (used > 0 && i < static_cast<size_t>(used)) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        FeedbackPrimitive p{token, {}};
        size_t count = 0;
        if (token == GL_POLYGON_TOKEN) {
            count = static_cast<size_t>(buffer[i++]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            p.kind = GL_LINE_TOKEN;
            count = 2;
        } else if (token == GL_POINT_TOKEN) {
            count = 1;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            // A pass-through marker carries one value and no vertices; stepping over it leaves i
            // on the next token.
            ++i;
            continue;
        }
        for (size_t k = 0; k < count; ++k) {
            p.vertices.push_back(readVertex());
        }
        out.push_back(p);
    }
    return out;
}

std::array<float, 3> WindowOf(float x, float y, float z) {
    // The factors are half the 800x600 viewport and half the depth range: (0, 0, 0) lands at (400,
    // 300, 0.5), with y counted up from the bottom edge.
    return {(x + 1.0f) * 400.0f, (y + 1.0f) * 300.0f, (z + 1.0f) * 0.5f};
}

std::vector<std::vector<GLuint>> SelectionHits(const std::function<void()>& draw) {
    std::vector<GLuint> buffer(4096);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    draw();
    const GLint hits = glRenderMode(GL_RENDER);
    std::vector<std::vector<GLuint>> out;
    size_t i = 0;
    // On overflow hits is negative and the loop does not run. A record with two names takes five
    // entries: i moves by 3, then by 2.
    for (GLint h = 0; h < hits; ++h) {
        const GLuint names = buffer[i];
        i += 3; // count, minimum depth, maximum depth
        out.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(i),
                         buffer.begin() + static_cast<std::ptrdiff_t>(i + names));
        i += names;
    }
    return out;
}

TTextureHooks AnyTextureHooks() {
    const auto make = [](const std::string& /*path*/, const std::string& /*material*/,
                         uint32_t& texture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // A row here is 2 x 3 = 6 bytes. With the default alignment of 4, GL would step 8 bytes to
        // the second row and read past the 12-byte array.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        // The default minifying filter needs mipmaps, and with level 0 alone the texture would be
        // incomplete and not be applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        texture = name;
        return true;
    };
    const auto release = [](uint32_t texture) {
        const GLuint name = texture;
        glDeleteTextures(1, &name);
    };
    return TTextureHooks{make, release};
}

std::unique_ptr<T3DModel> Load(const writer3ds::Chunk& file) {
    const std::string bytes = file.Bytes();
    auto model = std::make_unique<T3DModel>();
    model->LoadFromMemory(bytes.data(), bytes.size());
    return model;
}

} // namespace meshvault_probe
