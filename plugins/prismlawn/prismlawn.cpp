// prismlawn: a lattice of 22 x 22 x 22 small cubes in linear fog, turning about the vertical
// axis with the demo clock.
//
// The geometry never changes, so InitDLL compiles it once into a display list; a draw call only
// sets the fog, applies at most one rotation and calls the list. All state below belongs to the
// loaded library, not to an instance: every instance the player creates of this plug-in shares
// it, and the last draw or draw2 of any of them sets the turning speed for all.
//
// Exports (each takes one zero-terminated string; see quorin_plugin.h):
//   InitDLL     compiles the lattice into a new display list and sets the fog colour
//   ExecuteDLL  nothing; returns an empty string
//   FreeDLL     nothing; the display list lives as long as the GL context
//   setTimeDLL  angle := clock milliseconds / divisor, in degrees
//   draw        divisor := argument; fogged lattice turned by the angle (rotation left applied)
//   draw2       divisor := argument; fogged lattice, unturned
#include "parse_int.h"
#include "quorin_plugin.h"

#include <GL/gl.h>

#include <cstdint>

namespace {

using prismlawn::ParseInt;

// Library-wide state, all zero at load.
GLuint fieldList = 0;               // the compiled lattice; 0 (draws nothing) before InitDLL
GLfloat fogColor[4] = {0, 0, 0, 0}; // set by InitDLL
std::int32_t timeDivisor = 0;       // milliseconds of demo time per degree of turn
float angle = 0.0f;                 // degrees about +y, from the last setTimeDLL

const char emptyText[] = "";

// Lattice: integer cell coordinates -3..18 on every axis, each cube shifted by -0.75.
constexpr int firstCell = -3;
constexpr int lastCell = 18;
constexpr GLfloat cellOffset = -0.75f;
constexpr GLfloat cubeEdge = 0.4f;

// Fog distances in eye units: nearer than start is unfogged, beyond end is pure fog colour.
constexpr GLfloat fogStart = 10.0f;
constexpr GLfloat fogEnd = 20.0f;

// A box centred on the origin with the given edge lengths: six quads, each face with its
// outward normal and counter-clockwise corners seen from outside, a texture coordinate before
// every vertex. Touches no matrix and sets no colour.
void DrawBox(GLfloat sizeX, GLfloat sizeY, GLfloat sizeZ) {
    const GLfloat hx = sizeX / 2;
    const GLfloat hy = sizeY / 2;
    const GLfloat hz = sizeZ / 2;
    glBegin(GL_QUADS);
    // front
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex3f(-hx, -hy, hz);
    glTexCoord2f(1, 0);
    glVertex3f(hx, -hy, hz);
    glTexCoord2f(1, 1);
    glVertex3f(hx, hy, hz);
    glTexCoord2f(0, 1);
    glVertex3f(-hx, hy, hz);
    // back
    glNormal3f(0, 0, -1);
    glTexCoord2f(1, 0);
    glVertex3f(-hx, -hy, -hz);
    glTexCoord2f(1, 1);
    glVertex3f(-hx, hy, -hz);
    glTexCoord2f(0, 1);
    glVertex3f(hx, hy, -hz);
    glTexCoord2f(0, 0);
    glVertex3f(hx, -hy, -hz);
    // top
    glNormal3f(0, 1, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-hx, hy, -hz);
    glTexCoord2f(0, 1);
    glVertex3f(-hx, hy, hz);
    glTexCoord2f(1, 1);
    glVertex3f(hx, hy, hz);
    glTexCoord2f(1, 0);
    glVertex3f(hx, hy, -hz);
    // bottom
    glNormal3f(0, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(-hx, -hy, -hz);
    glTexCoord2f(0, 1);
    glVertex3f(hx, -hy, -hz);
    glTexCoord2f(0, 0);
    glVertex3f(hx, -hy, hz);
    glTexCoord2f(1, 0);
    glVertex3f(-hx, -hy, hz);
    // right
    glNormal3f(1, 0, 0);
    glTexCoord2f(1, 0);
    glVertex3f(hx, -hy, -hz);
    glTexCoord2f(1, 1);
    glVertex3f(hx, hy, -hz);
    glTexCoord2f(0, 1);
    glVertex3f(hx, hy, hz);
    glTexCoord2f(0, 0);
    glVertex3f(hx, -hy, hz);
    // left
    glNormal3f(-1, 0, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-hx, -hy, -hz);
    glTexCoord2f(1, 0);
    glVertex3f(-hx, -hy, hz);
    glTexCoord2f(1, 1);
    glVertex3f(-hx, hy, hz);
    glTexCoord2f(0, 1);
    glVertex3f(-hx, hy, -hz);
    glEnd();
}

// Compiles the lattice into a new list named by fieldList. Every cube sits between one push and
// its pop, so calling the list leaves the matrix stack as it found it. A second call makes a
// second list; the first stays allocated in the context.
void BuildFieldList() {
    fieldList = glGenLists(1);
    glNewList(fieldList, GL_COMPILE);
    for (int x = firstCell; x <= lastCell; ++x) {
        for (int y = firstCell; y <= lastCell; ++y) {
            for (int z = firstCell; z <= lastCell; ++z) {
                glPushMatrix();
                glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y),
                             static_cast<GLfloat>(z));
                glTranslatef(cellOffset, cellOffset, cellOffset);
                DrawBox(cubeEdge, cubeEdge, cubeEdge);
                glPopMatrix();
            }
        }
    }
    glEndList();
}

// Linear fog for the lattice. Mode, distances and colour stay set afterwards; only the switch
// is turned off again by the caller.
void EnableFog() {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, fogStart);
    glFogf(GL_FOG_END, fogEnd);
    glFogfv(GL_FOG_COLOR, fogColor);
}

// Before InitDLL there is no list: nothing to draw, and calling list 0 would leave a GL error
// in the player's context.
void CallFieldList() {
    if (fieldList != 0) {
        glCallList(fieldList);
    }
}

} // namespace

// `handle` (the player's window) is not needed: the context is already current.
QUORIN_EXPORT void InitDLL(const char* /*handle*/) {
    BuildFieldList();
    fogColor[0] = 0.2f;
    fogColor[1] = 0.29f;
    fogColor[2] = 0.35f;
    fogColor[3] = 1.0f;
}

QUORIN_EXPORT const char* ExecuteDLL(const char* /*method*/) {
    return emptyText;
}

QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {}

// `clock`: the demo clock in milliseconds. While the divisor is 0 the quotient has no finite
// value, so the lattice stays unturned instead.
QUORIN_EXPORT void setTimeDLL(const char* clock) {
    const double milliseconds = ParseInt(clock);
    angle = timeDivisor != 0 ? static_cast<float>(milliseconds / timeDivisor) : 0.0f;
}

// `divisor`: milliseconds per degree of turn, taking effect at the next setTimeDLL; this call
// turns by the angle already computed. The rotation stays on the current matrix.
QUORIN_EXPORT void draw(const char* divisor) {
    timeDivisor = ParseInt(divisor);
    EnableFog();
    glRotatef(angle, 0, 1, 0);
    CallFieldList();
    glDisable(GL_FOG);
}

// As draw, without the turn.
QUORIN_EXPORT void draw2(const char* divisor) {
    timeDivisor = ParseInt(divisor);
    EnableFog();
    CallFieldList();
    glDisable(GL_FOG);
}
