// prismlawn: a lattice of 22 x 22 x 22 small cubes in linear fog, turning about the vertical
// axis with the demo clock.
//
// The geometry never changes, so InitDLL builds it once: every cube's six quads, already moved to
// their place, in one vertex buffer; a draw call only sets the fog, applies at most one rotation
// and draws the buffer in one call. The quads come in the order and winding of a box drawn at
// each cell in turn (x outermost, then y, then z), with the same normals and texture
// coordinates, so the picture is that of 10,648 boxes drawn one by one. All state below belongs
// to the loaded library, not to an instance: every instance the player creates of this plug-in
// shares it, and the last draw or draw2 of any of them sets the turning speed for all.
//
// Exports (each takes one zero-terminated string; see quorin_plugin.h):
//   InitDLL     builds the lattice (a new buffer each time) and sets its own fog colour
//   ExecuteDLL  nothing
//   FreeDLL     nothing; the lattice lives as long as the GL context
//   setTimeDLL  angle := clock milliseconds / divisor, in degrees
//   draw        divisor := argument; fogged lattice turned by the angle (rotation left applied);
//               the fog is the demo's fog colour when one is set, else its own
//   draw2       divisor := argument; fogged lattice, unturned
#include "common/gl_version.h"
#include "parse_int.h"
#include "quorin_plugin.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using prismlawn::ParseInt;

// Library-wide state, all zero at load.
GLuint fieldBuffer = 0;             // the lattice's vertices; 0 before InitDLL
GLuint fieldList = 0;               // the same in a display list, where there are no buffers
GLfloat fogColor[4] = {0, 0, 0, 0}; // set by InitDLL
std::int32_t timeDivisor = 0;       // milliseconds of demo time per degree of turn
float angle = 0.0f;                 // degrees about +y, from the last setTimeDLL

// Lattice: integer cell coordinates -3..18 on every axis, each cube shifted by -0.75.
constexpr int firstCell = -3;
constexpr int lastCell = 18;
constexpr int cellsPerSide = lastCell - firstCell + 1;
constexpr GLfloat cellOffset = -0.75f;
constexpr GLfloat cubeEdge = 0.4f;
constexpr int verticesPerCube = 6 * 4;
constexpr GLsizei slabVertices = cellsPerSide * cellsPerSide * verticesPerCube; // one x value
constexpr GLsizei fieldVertices = cellsPerSide * slabVertices;                  // 255,552

// Fog distances in eye units: nearer than start is unfogged, beyond end is pure fog colour.
constexpr GLfloat fogStart = 10.0f;
constexpr GLfloat fogEnd = 20.0f;

// One vertex as GL_T2F_N3F_V3F lays it out.
struct FieldVertex {
    GLfloat s, t;
    GLfloat nx, ny, nz;
    GLfloat x, y, z;
};
static_assert(sizeof(FieldVertex) == 8 * sizeof(GLfloat), "GL_T2F_N3F_V3F has no padding");

// The six faces of a box centred on the origin: normal, then four corners as signs of the
// half-edges with their texture coordinates, counter-clockwise seen from outside.
struct BoxCorner {
    int8_t x, y, z;
    GLfloat s, t;
};
struct BoxFace {
    int8_t nx, ny, nz;
    std::array<BoxCorner, 4> corners;
};
// clang-format off
constexpr std::array<BoxFace, 6> boxFaces = {{
    // front
    {0, 0, 1, {{{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}}}},
    // back
    {0, 0, -1, {{{-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}}}},
    // top
    {0, 1, 0, {{{-1, 1, -1, 0, 0}, {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, -1, 1, 0}}}},
    // bottom
    {0, -1, 0, {{{-1, -1, -1, 1, 1}, {1, -1, -1, 0, 1}, {1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}}}},
    // right
    {1, 0, 0, {{{1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}}}},
    // left
    {-1, 0, 0, {{{-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}}},
}};
// clang-format on
// What the last vertex of the lattice leaves current: the left face's normal and last corner.
constexpr BoxFace lastFace = boxFaces[5];
constexpr BoxCorner lastCorner = lastFace.corners[3];

// The cubes of the cells with x = `x`, y and z running, in drawing order. A corner lies at the
// cell plus the offset plus the half-edge, added in the order the translations of a box drawn
// in place would apply them.
void FillSlab(int x, std::vector<FieldVertex>& slab) {
    slab.clear();
    const GLfloat half = cubeEdge / 2;
    for (int y = firstCell; y <= lastCell; ++y) {
        for (int z = firstCell; z <= lastCell; ++z) {
            const GLfloat cx = static_cast<GLfloat>(x) + cellOffset;
            const GLfloat cy = static_cast<GLfloat>(y) + cellOffset;
            const GLfloat cz = static_cast<GLfloat>(z) + cellOffset;
            for (const BoxFace& face : boxFaces) {
                for (const BoxCorner& c : face.corners) {
                    slab.push_back({c.s, c.t, static_cast<GLfloat>(face.nx),
                                    static_cast<GLfloat>(face.ny), static_cast<GLfloat>(face.nz),
                                    cx + half * c.x, cy + half * c.y, cz + half * c.z});
                }
            }
        }
    }
}

// Vertex buffers need OpenGL 1.5; an older context gets the lattice in a display list.
bool HasVertexBuffers() {
    return ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION))).AtLeast(1, 5);
}

// Builds the lattice into a new buffer named by fieldBuffer, slab by slab, so the vertices are
// never held twice in memory. A second call makes a second buffer; the first stays allocated in
// the context, as lists did.
void BuildField() {
    std::vector<FieldVertex> slab;
    slab.reserve(slabVertices);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (HasVertexBuffers()) {
        glGenBuffers(1, &fieldBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, fieldBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr{fieldVertices} * GLsizeiptr{sizeof(FieldVertex)},
                     nullptr, GL_STATIC_DRAW);
        for (int x = firstCell; x <= lastCell; ++x) {
            FillSlab(x, slab);
            glBufferSubData(GL_ARRAY_BUFFER,
                            GLintptr{x - firstCell} * slabVertices * GLintptr{sizeof(FieldVertex)},
                            GLsizeiptr{slabVertices} * GLsizeiptr{sizeof(FieldVertex)},
                            slab.data());
        }
    } else {
        // Arrays drawn while compiling are copied into the list.
        fieldList = glGenLists(1);
        glNewList(fieldList, GL_COMPILE);
        for (int x = firstCell; x <= lastCell; ++x) {
            FillSlab(x, slab);
            glInterleavedArrays(GL_T2F_N3F_V3F, 0, slab.data());
            glDrawArrays(GL_QUADS, 0, slabVertices);
        }
        glEndList();
    }
    glPopClientAttrib();
}

// Draws the lattice and leaves what drawing the boxes one by one would leave: the client's
// arrays and buffer bindings as they were (one level of the client attribute stack is used),
// and the last vertex's normal and texture coordinate current. Before InitDLL there is nothing
// to draw, and no GL call is made.
void DrawField() {
    if (fieldBuffer != 0) {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glClientActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_ARRAY_BUFFER, fieldBuffer);
        glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
        glDrawArrays(GL_QUADS, 0, fieldVertices);
        glPopClientAttrib();
    } else if (fieldList != 0) {
        glCallList(fieldList);
    } else {
        return;
    }
    glNormal3f(lastFace.nx, lastFace.ny, lastFace.nz);
    glTexCoord2f(lastCorner.s, lastCorner.t);
}

// Linear fog for the lattice. Mode, distances and colour stay set afterwards; only the switch
// is turned off again by the caller.
//
// The colour is the context's fog colour when a demo has set one (a staging plug-in's fog),
// so that the far cubes melt into the colour the scene uses; GL's initial fog colour,
// (0, 0, 0, 0), which nothing sets on purpose (a fog colour set for drawing has alpha 1), means
// none is set, and the lattice has its own. Before InitDLL it is always its own (zero).
void EnableFog() {
    GLfloat current[4] = {};
    glGetFloatv(GL_FOG_COLOR, current);
    const bool demoColour = fogColor[3] != 0 && (current[0] != 0 || current[1] != 0 ||
                                                 current[2] != 0 || current[3] != 0);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, fogStart);
    glFogf(GL_FOG_END, fogEnd);
    glFogfv(GL_FOG_COLOR, demoColour ? current : fogColor);
}

} // namespace

QUORIN_PLUGIN_VERSION()

// `handle` (the player's window) is not needed: the context is already current.
QUORIN_EXPORT void InitDLL(const char* /*handle*/) {
    BuildField();
    fogColor[0] = 0.2f;
    fogColor[1] = 0.29f;
    fogColor[2] = 0.35f;
    fogColor[3] = 1.0f;
}

QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}

QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {}

// `clock`: the demo clock in milliseconds. While the divisor is 0 the quotient has no finite
// value, so the lattice stays unturned instead.
QUORIN_EXPORT void setTimeDLL(const char* clock) {
    const double milliseconds = ParseInt(clock);
    angle = timeDivisor != 0 ? static_cast<float>(milliseconds / timeDivisor) : 0.0f;
}

// `argument`: milliseconds per degree of turn, taking effect at the next setTimeDLL; this call
// turns by the angle already computed. The rotation stays on the current matrix.
QUORIN_METHOD(draw) {
    timeDivisor = ParseInt(argument);
    EnableFog();
    glRotatef(angle, 0, 1, 0);
    DrawField();
    glDisable(GL_FOG);
}

// As draw, without the turn.
QUORIN_METHOD(draw2) {
    timeDivisor = ParseInt(argument);
    EnableFog();
    DrawField();
    glDisable(GL_FOG);
}
