// Shader programs and the drawing of one full-picture pass, with every GL state the pass
// changes put back afterwards. Needs the player's context current.
#pragma once

#include "shader_source.h"

#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace shaderbox {

// The context's GLSL (version and profile), asked once.
TGlslSupport ContextGlsl();

// Compiles and links `source` (the author's text in `form`). Returns the program, or 0 with the
// problems in `errors`, each naming `file` and the author's line.
GLuint BuildProgram(const std::string& source, TShaderForm form, const std::string& file,
                    std::vector<std::string>& errors);

// An active uniform of a program.
struct TActiveUniform {
    std::string name; // without "[0]"
    GLenum type = 0;
    GLint location = -1;
    GLint size = 1;
};
std::vector<TActiveUniform> ActiveUniforms(GLuint program);

// The GL state a pass changes, saved by the constructor and put back by the destructor: the
// attribute stacks (enables, blending, depth, viewport, textures, pixel modes), the program, the
// vertex array, the framebuffers and the pixel store.
class TSavedState {
public:
    TSavedState();
    ~TSavedState();
    TSavedState(const TSavedState&) = delete;
    TSavedState& operator=(const TSavedState&) = delete;
    GLuint DrawFramebuffer() const { return drawFramebuffer_; }

private:
    GLint program_ = 0;
    GLint vertexArray_ = 0;
    GLuint drawFramebuffer_ = 0;
    GLint readFramebuffer_ = 0;
};

// Sets the fixed state of a pass (no depth, stencil, scissor, culling or fixed-function
// texturing; every colour written), the blend, and draws the covering triangle with the bound
// program.
enum class TPassBlend { Replace, Add, Alpha };
void DrawPass(TPassBlend blend, int width, int height);

} // namespace shaderbox
