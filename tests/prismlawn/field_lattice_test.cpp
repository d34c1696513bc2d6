// The cube field's geometry as the player draws it: every cube of the lattice with its faces,
// corners, texture coordinates and normals in drawing order, captured in GL's feedback mode
// from the built library in an offscreen context; and a fresh library that draws nothing.
#include "tests/prismlawn/field_fixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using namespace prismlawn_test;

// What a draw call emits, captured in feedback mode under an orthographic view that holds the
// whole lattice, so nothing is clipped away: window x and y are object x + 24 and y + 24.
// Six directional lights, one per axis direction, paint each vertex with a colour that
// names its normal: red 1 for +x and 0.5 for -x, green for y, blue for z.
struct FeedbackVertex {
    GLfloat x, y, z;
    GLfloat r, g, b;
    GLfloat s, t;
};
using Polygon = std::vector<FeedbackVertex>;

std::vector<Polygon> CaptureDraw2(const FieldLibrary& lib) {
    constexpr GLfloat half = 24;
    glViewport(0, 0, 2 * half, 2 * half);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -half, half);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(GL_LIGHTING);
    const GLfloat black[] = {0, 0, 0, 1};
    const GLfloat white[] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = 0; sign < 2; ++sign) {
            const GLenum light = GL_LIGHT0 + axis * 2 + sign;
            GLfloat direction[] = {0, 0, 0, 0};
            direction[axis] = sign == 0 ? 1.0f : -1.0f;
            GLfloat colour[] = {0, 0, 0, 1};
            colour[axis] = sign == 0 ? 1.0f : 0.5f;
            glLightfv(light, GL_POSITION, direction);
            glLightfv(light, GL_AMBIENT, black);
            glLightfv(light, GL_DIFFUSE, colour);
            glLightfv(light, GL_SPECULAR, black);
            glEnable(light);
        }
    }

    // Room for 63,888 quads even when each comes back as two triangles of 11 values a vertex,
    // plus a token and a count per polygon; any more shows up as an overflow (-1).
    std::vector<GLfloat> buffer(64000 * 2 * (2 + 3 * 11));
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    lib.Call("draw2", "0");
    const GLint used = glRenderMode(GL_RENDER);

    glDisable(GL_LIGHTING);
    for (int i = 0; i < 6; ++i) {
        glDisable(GL_LIGHT0 + i);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    std::vector<Polygon> polygons;
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLint>(buffer[i++]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const auto count = static_cast<GLint>(buffer[i++]);
        Polygon polygon;
        for (GLint v = 0; v < count; ++v, i += 11) {
            const GLfloat* f = &buffer[i];
            polygon.push_back(
                {f[0] - half, f[1] - half, -(2 * f[2] - 1) * half, f[3], f[4], f[5], f[7], f[8]});
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

bool SameVertex(const FeedbackVertex& a, const FeedbackVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b &&
           a.s == b.s && a.t == b.t;
}

// Feedback may report a quad whole or, as Mesa does, as the triangles (v0 v1 v3) and
// (v1 v2 v3); this joins such pairs back into quads in drawing order.
std::vector<Polygon> JoinQuads(const std::vector<Polygon>& polygons) {
    std::vector<Polygon> quads;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const Polygon& a = polygons[i];
        if (a.size() == 3 && i + 1 < polygons.size() && polygons[i + 1].size() == 3 &&
            SameVertex(polygons[i + 1][0], a[1]) && SameVertex(polygons[i + 1][2], a[2])) {
            quads.push_back({a[0], a[1], polygons[i + 1][1], a[2]});
            ++i;
        } else {
            quads.push_back(a);
        }
    }
    return quads;
}

// One face of a box: its normal and its corners as signs of the half-sizes, each with the
// texture coordinate it carries, in drawing order.
struct Corner {
    int sx, sy, sz;
    GLfloat s, t;
};
struct Face {
    const char* name;
    int nx, ny, nz;
    std::array<Corner, 4> corners;
};
constexpr std::array<Face, 6> boxFaces = {{
    {"front", 0, 0, 1, {{{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}}}},
    {"back",
     0,
     0,
     -1,
     {{{-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}}}},
    {"top", 0, 1, 0, {{{-1, 1, -1, 0, 0}, {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, -1, 1, 0}}}},
    {"bottom",
     0,
     -1,
     0,
     {{{-1, -1, -1, 1, 1}, {1, -1, -1, 0, 1}, {1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}}}},
    {"right", 1, 0, 0, {{{1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}}}},
    {"left",
     -1,
     0,
     0,
     {{{-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}}},
}};

GLfloat NormalColour(int n) {
    return n > 0 ? 1.0f : n < 0 ? 0.5f : 0.0f;
}

TEST_F(FieldTest, LatticeHoldsEveryCubeWithItsFacesInOrder) {
    lib_->Call("InitDLL", "0");
    const std::vector<Polygon> polygons = JoinQuads(CaptureDraw2(*lib_));
    ASSERT_EQ(polygons.size(), 63888u);

    // Cubes come x outermost, then y, then z, each cell -3..18, centred 0.75 below the cell.
    size_t p = 0;
    int mismatches = 0;
    for (int x = -3; x <= 18; ++x) {
        for (int y = -3; y <= 18; ++y) {
            for (int z = -3; z <= 18; ++z) {
                const GLfloat cx = x - 0.75f, cy = y - 0.75f, cz = z - 0.75f;
                for (const Face& face : boxFaces) {
                    const Polygon& polygon = polygons[p++];
                    ASSERT_EQ(polygon.size(), 4u)
                        << face.name << " of cube " << x << "," << y << "," << z << " is no quad";
                    for (size_t c = 0; c < 4; ++c) {
                        const Corner& want = face.corners[c];
                        const FeedbackVertex& got = polygon[c];
                        const bool same = std::fabs(got.x - (cx + 0.2f * want.sx)) < 1e-3f &&
                                          std::fabs(got.y - (cy + 0.2f * want.sy)) < 1e-3f &&
                                          std::fabs(got.z - (cz + 0.2f * want.sz)) < 1e-3f &&
                                          got.s == want.s && got.t == want.t &&
                                          std::fabs(got.r - NormalColour(face.nx)) < 1e-3f &&
                                          std::fabs(got.g - NormalColour(face.ny)) < 1e-3f &&
                                          std::fabs(got.b - NormalColour(face.nz)) < 1e-3f;
                        if (!same && ++mismatches <= 5) {
                            ADD_FAILURE() << "cube " << x << "," << y << "," << z << " "
                                          << face.name << " corner " << c << ": got (" << got.x
                                          << ", " << got.y << ", " << got.z << ") st (" << got.s
                                          << ", " << got.t << ") normal colour (" << got.r << ", "
                                          << got.g << ", " << got.b << ")";
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(FieldTest, FreshLibraryDrawsNothingWithZeroFogColour) {
    const GLfloat grey[] = {0.5f, 0.5f, 0.5f, 0.5f};
    glFogfv(GL_FOG_COLOR, grey);
    EXPECT_TRUE(CaptureDraw2(*lib_).empty()) << "no list before InitDLL";
    std::array<GLfloat, 4> colour{};
    glGetFloatv(GL_FOG_COLOR, colour.data());
    EXPECT_EQ(colour, (std::array<GLfloat, 4>{0, 0, 0, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
