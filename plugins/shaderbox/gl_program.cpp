/*
 * Builds GL programs from shader sources and draws full-target passes with them. BuildProgram
 * pairs a fragment source with a generated vertex shader, both written for the GLSL that
 * ContextGlsl finds, and failures end up as messages in the caller's list. ActiveUniforms then
 * tells what a linked program takes, and DrawPass draws with the program, framebuffer and uniforms
 * already in place. A TSavedState held around that work puts back the state it saved. A current GL
 * context is needed throughout.
 */
#include "gl_program.h"

#include <cstdio>
#include <cstring>

namespace shaderbox {
namespace {

std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        if (program) {
            glGetProgramInfoLog(object, length, nullptr, log.data());
        } else {
            glGetShaderInfoLog(object, length, nullptr, log.data());
        }
    }
    // The length GL gives counts the closing zero, so the string is cut at the first zero; an
    // empty log becomes an empty string.
    log.resize(std::strlen(log.c_str()));
    return log;
}

GLuint Compile(GLenum type, const std::string& text, const std::string& file,
               std::vector<std::string>& errors) {
    const GLuint shader = glCreateShader(type);
    const char* texts[] = {text.c_str()};
    glShaderSource(shader, 1, texts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::vector<std::string> placed = PlaceLog(InfoLog(shader, false), file);
        errors.insert(errors.end(), placed.begin(), placed.end());
        // A driver may fail without a log, and the caller should still get a message along with
        // the 0.
        if (placed.empty()) {
            errors.push_back(file + ": does not compile");
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// One empty vertex array for every pass: the triangle comes from gl_VertexID.
GLuint PassVertexArray() {
    // A core profile refuses to draw with vertex array 0, so one is needed even though it holds no
    // attributes. It is made on the first pass and then reused.
    static GLuint vertexArray = 0;
    if (vertexArray == 0) {
        glGenVertexArrays(1, &vertexArray);
    }
    return vertexArray;
}

} // namespace

TGlslSupport ContextGlsl() {
    static bool asked = false;
    static TGlslSupport glsl;
    if (!asked) {
        asked = true;
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
        int major = 1, minor = 30;
        if (text != nullptr && std::sscanf(text, "%d.%d", &major, &minor) == 2) {
            // The minor number has two digits: "4.60" gives 460 and "1.30" gives 130. If the text
            // cannot be read, the default version stays.
            glsl.version = major * 100 + minor;
        }
        GLint mask = 0;
        // Profiles exist from GL 3.2 on. Below that the mask is not asked for and stays 0, which
        // counts as compatibility.
        if (epoxy_gl_version() >= 32) {
            glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        }
        glsl.compatibility = (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
    }
    return glsl;
}

GLuint BuildProgram(const std::string& source, TShaderForm form, const std::string& file,
                    std::vector<std::string>& errors) {
    const TBuiltSource built = BuildFragmentSource(source, form, ContextGlsl());
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, built.text, file, errors);
    if (fragment == 0) {
        return 0;
    }
    const GLuint vertex = Compile(GL_VERTEX_SHADER, BuildVertexSource(built),
                                  file + " (the covering triangle)", errors);
    if (vertex == 0) {
        glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    if (built.fragColorOut) {
        // Output locations take effect at linking, so this has to come before glLinkProgram.
        glBindFragDataLocation(program, 0, ColourOutName());
    }
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them and frees them along with the program.
    // This way neither outcome of the link leaks them.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::vector<std::string> placed = PlaceLog(InfoLog(program, true), file);
        errors.insert(errors.end(), placed.begin(), placed.end());
        if (placed.empty()) {
            errors.push_back(file + ": does not link");
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

std::vector<TActiveUniform> ActiveUniforms(GLuint program) {
    std::vector<TActiveUniform> uniforms;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        TActiveUniform u;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &u.size, &u.type,
                           name);
        u.name.assign(name, static_cast<size_t>(length));
        // GL may list an array under its first element: "weights[0]" is stored as "weights", while
        // size still holds the number of elements.
        if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0) {
            u.name.resize(u.name.size() - 3);
        }
        u.location = glGetUniformLocation(program, u.name.c_str());
        // Members of uniform blocks and built-in gl_ uniforms have location -1 and cannot be set
        // with glUniform, so they are left out.
        if (u.location >= 0) {
            uniforms.push_back(u);
        }
    }
    return uniforms;
}

// The two stacks pushed here do not cover the program, vertex array and framebuffer bindings, so
// those are read one by one.
TSavedState::TSavedState() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    drawFramebuffer_ = static_cast<GLuint>(draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
}

// The framebuffers go back before glPopAttrib, because the draw buffer setting it restores applies
// to the framebuffer bound at that moment.
TSavedState::~TSavedState() {
    glUseProgram(static_cast<GLuint>(program_));
    glBindVertexArray(static_cast<GLuint>(vertexArray_));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    glPopClientAttrib();
    glPopAttrib();
}

// Sets the state it depends on instead of trusting what was there, and does not put it back.
void DrawPass(TPassBlend blend, int width, int height) {
    for (const GLenum cap :
         {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_FOG,
          GL_LIGHTING, GL_TEXTURE_2D, GL_COLOR_LOGIC_OP, GL_MULTISAMPLE, GL_FRAMEBUFFER_SRGB}) {
        glDisable(cap);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, width, height);
    switch (blend) {
    case TPassBlend::Replace:
        glDisable(GL_BLEND);
        break;
    case TPassBlend::Add:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case TPassBlend::Alpha:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // A source alpha of 0.25 gives a quarter of the new colour plus three quarters of the old.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    glBindVertexArray(PassVertexArray());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

} // namespace shaderbox
