// The cube field's lattice as it was first drawn, for the tests and benchmarks that compare the
// plug-in's one batch with it: for every cell (x outermost, then y, then z, each -3 to 18) a
// push, a translation to the cell, one by (-0.75, -0.75, -0.75), a box of edge 0.4 and a pop.
#pragma once

#include <GL/gl.h>

#include <vector>

namespace prismlawn_reference {

// The boxes compiled into a new display list; needs a current GL context.
GLuint CompileBoxesList();

// The same quads moved to their cells, in drawing order, as GL_T2F_N3F_V3F floats (texture
// coordinate, normal, position): 255,552 vertices, four per quad.
std::vector<GLfloat> LatticeVertices();

} // namespace prismlawn_reference
