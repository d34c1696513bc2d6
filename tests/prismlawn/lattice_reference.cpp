/*
 * Builds the reference lattice in two forms from one face table: a display list of immediate-mode
 * boxes, and a flat vertex array computed without any GL call. Both walk cells, faces and corners
 * in the same nested order, so the nth vertex of one matches the nth of the other. A change to the
 * loop bounds or the cell offset in one has to be made in the other too.
 */
#include "tests/prismlawn/lattice_reference.h"

namespace prismlawn_reference {

namespace {

// Per face of a box: its normal, then its corners as signs of the half-edges, each with its
// texture coordinate, counter-clockwise seen from outside.
struct Corner {
    int x, y, z;
    GLfloat s, t;
};
struct Face {
    int nx, ny, nz;
    Corner corners[4];
};
const Face kFaces[6] = {
    {0, 0, 1, {{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}}},
    {0, 0, -1, {{-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}}},
    {0, 1, 0, {{-1, 1, -1, 0, 0}, {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, -1, 1, 0}}},
    {0, -1, 0, {{-1, -1, -1, 1, 1}, {1, -1, -1, 0, 1}, {1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}}},
    {1, 0, 0, {{1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}}},
    {-1, 0, 0, {{-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}},
};
constexpr GLfloat kHalf = 0.4f / 2;

void DrawBox() {
    glBegin(GL_QUADS);
    for (const Face& face : kFaces) {
        glNormal3f(face.nx, face.ny, face.nz);
        for (const Corner& c : face.corners) {
            // Set before the position because glVertex3f emits the vertex with the attributes
            // current at that moment.
            glTexCoord2f(c.s, c.t);
            glVertex3f(kHalf * c.x, kHalf * c.y, kHalf * c.z);
        }
    }
    glEnd();
}

} // namespace

GLuint CompileBoxesList() {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    for (int x = -3; x <= 18; ++x) {
        for (int y = -3; y <= 18; ++y) {
            for (int z = -3; z <= 18; ++z) {
                // The pop undoes both translations, so each cell starts from the matrix current
                // when the list is called, not from the previous cell.
                glPushMatrix();
                glTranslatef(x, y, z);
                glTranslatef(-0.75f, -0.75f, -0.75f);
                DrawBox();
                glPopMatrix();
            }
        }
    }
    glEndList();
    return list;
}

std::vector<GLfloat> LatticeVertices() {
    std::vector<GLfloat> vertices;
    // 22 cells per axis, 24 corners per box and 8 floats per corner make 2,044,416 floats, so the
    // inserts never reallocate.
    vertices.reserve(22 * 22 * 22 * 24 * 8);
    for (int x = -3; x <= 18; ++x) {
        for (int y = -3; y <= 18; ++y) {
            for (int z = -3; z <= 18; ++z) {
                for (const Face& face : kFaces) {
                    for (const Corner& c : face.corners) {
                        // Addition replaces the matrix here: sign -1 in cell -3 gives -3 - 0.75 -
                        // 0.2 = -3.95.
                        vertices.insert(vertices.end(),
                                        {c.s, c.t, static_cast<GLfloat>(face.nx),
                                         static_cast<GLfloat>(face.ny),
                                         static_cast<GLfloat>(face.nz), x - 0.75f + kHalf * c.x,
                                         y - 0.75f + kHalf * c.y, z - 0.75f + kHalf * c.z});
                    }
                }
            }
        }
    }
    return vertices;
}

} // namespace prismlawn_reference
