/*
 * Reads the GL state around a draw into one flat list of numbers, and sets up client arrays that a
 * draw has to respect. DrawState uses a fixed order, so two lists can be compared place by place.
 * CallerArrays makes and deletes its buffers in constructor and destructor, so the context must be
 * current at both. The macro makes glext.h declare the buffer functions.
 */
#define GL_GLEXT_PROTOTYPES // before any GL header
#include "tests/support/gl_state.h"

#include <GL/glext.h>

#include <cstdint>

namespace testing_support {

std::vector<double> DrawState() {
    std::vector<double> state;
    const auto floats = [&state](GLenum what, int count) {
        std::array<GLfloat, 16> v{};
        glGetFloatv(what, v.data());
        state.insert(state.end(), v.begin(), v.begin() + count);
    };
    const auto integer = [&state](GLenum what) {
        // A query that GL rejects leaves this -1 in the list.
        GLint v = -1;
        glGetIntegerv(what, &v);
        state.push_back(v);
    };
    floats(GL_CURRENT_COLOR, 4);
    floats(GL_CURRENT_NORMAL, 3);
    floats(GL_CURRENT_TEXTURE_COORDS, 4);
    floats(GL_MODELVIEW_MATRIX, 16);
    floats(GL_PROJECTION_MATRIX, 16);
    for (const GLenum what : {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH,
                              GL_NAME_STACK_DEPTH, GL_TEXTURE_BINDING_2D, GL_LIST_INDEX,
                              GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING,
                              GL_CLIENT_ACTIVE_TEXTURE, GL_CLIENT_ATTRIB_STACK_DEPTH}) {
        integer(what);
    }
    for (const GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY}) {
        state.push_back(glIsEnabled(array));
    }
    // Whether texture coordinates are enabled is kept per client unit, so the loop must switch
    // units; the one found here is put back afterwards.
    GLint unit = GL_TEXTURE0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
    for (const GLenum each : {GL_TEXTURE0, GL_TEXTURE1}) {
        glClientActiveTexture(each);
        state.push_back(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    }
    glClientActiveTexture(static_cast<GLenum>(unit));
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &pointer);
    state.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    for (const GLenum flag :
         {GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_LIGHTING, GL_FOG}) {
        state.push_back(glIsEnabled(flag));
    }
    for (const GLenum parameter : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION}) {
        std::array<GLfloat, 4> v{};
        glGetMaterialfv(GL_FRONT, parameter, v.data());
        state.insert(state.end(), v.begin(), v.end());
    }
    // Read last, so that an error from the queries above shows too. Reading also clears it, so a
    // later glGetError no longer sees it.
    state.push_back(glGetError());
    return state;
}

CallerArrays::CallerArrays() {
    glGenBuffers(2, buffers_);
}

CallerArrays::~CallerArrays() {
    glDeleteBuffers(2, buffers_);
}

void CallerArrays::Apply() {
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Must come before the buffer is bound: with a buffer on GL_ARRAY_BUFFER, GL would take this
    // address as an offset into it.
    glColorPointer(3, GL_FLOAT, 0, colours_.data());
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
}

void CallerArrays::Undo() {
    // Unit 1 has to be selected to switch off its array, before unit 0 becomes active again.
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace testing_support
