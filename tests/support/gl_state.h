// The GL state a draw can leave behind for the next one to see, for tests that compare two ways
// of drawing the same thing: the same starting state, then the same state afterwards.
#pragma once

#include <GL/gl.h>

#include <array>
#include <vector>

namespace testing_support {

// As numbers: the current colour, normal and texture coordinate; the modelview and projection
// matrices with their stack depths; the name stack depth; the bound texture; the display list
// being compiled; the array and element buffer bindings, the client's active texture unit and
// attribute stack depth, which client arrays are enabled (vertex, normal, colour, texture
// coordinates of units 0 and 1) and the colour array's pointer; texturing, texture-coordinate
// generation, lighting and fog switched on or off; the front material; the GL error.
std::vector<double> DrawState();

// Client arrays and buffer bindings of a caller's own, which a draw must leave as they are:
// texture coordinates enabled on unit 1 (the active client unit), a colour array, a buffer
// bound to each of GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER.
class CallerArrays {
public:
    CallerArrays();
    ~CallerArrays();
    CallerArrays(const CallerArrays&) = delete;
    CallerArrays& operator=(const CallerArrays&) = delete;
    void Apply();
    // Back to GL's defaults.
    void Undo();

private:
    GLuint buffers_[2] = {0, 0};
    std::array<GLfloat, 6> colours_{};
};

} // namespace testing_support
