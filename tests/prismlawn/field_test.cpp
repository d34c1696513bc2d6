// The cube field plug-in as the player uses it: the built library loaded by the plug-in host,
// its entries and listed methods called with text, in an offscreen GL context. Every test starts
// from a freshly loaded library, so its state is all zero.
#include "quorin_plugin.h"
#include "tests/prismlawn/field_library.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace prismlawn_test;
using Matrix = std::array<GLfloat, 16>;

Matrix GetMatrix(GLenum which = GL_MODELVIEW_MATRIX) {
    Matrix m{};
    glGetFloatv(which, m.data());
    return m;
}

GLint ModelviewDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, const char* what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << ", element " << i;
    }
}

// `base` multiplied by a turn of `degrees` about +y, computed by GL itself.
Matrix Turned(const Matrix& base, GLfloat degrees) {
    glPushMatrix();
    glLoadMatrixf(base.data());
    glRotatef(degrees, 0, 1, 0);
    const Matrix m = GetMatrix();
    glPopMatrix();
    return m;
}

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        while (glGetError() != GL_NO_ERROR) {
        }
        // The library must not still be loaded from an earlier test: its state would carry over.
        if (void* stale = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(stale);
            FAIL() << "prismlawn.so is still loaded from an earlier test";
        }
        lib_ = std::make_unique<FieldLibrary>();
        ASSERT_TRUE(lib_->Ok()) << "cannot load " << LibraryFile();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // GL's initial fog colour: no colour set by a demo.
        const GLfloat none[4] = {0, 0, 0, 0};
        glFogfv(GL_FOG_COLOR, none);
    }
    void TearDown() override { lib_.reset(); }

    // The turn that one `draw` call applies from an identity matrix, in degrees (-180, 180].
    GLfloat TurnOfDraw(const char* argument) {
        glLoadIdentity();
        lib_->Call("draw", argument);
        const Matrix m = GetMatrix();
        glLoadIdentity();
        return static_cast<GLfloat>(std::atan2(m[8], m[0]) * 180.0 / M_PI);
    }

    std::unique_ptr<FieldLibrary> lib_;
};

TEST_F(FieldTest, HostFindsEntriesAndListedMethods) {
    const TPlugin& plugin = lib_->Plugin();
    EXPECT_TRUE(plugin.HasInit());
    EXPECT_TRUE(plugin.HasExecute());
    EXPECT_TRUE(plugin.HasFree());
    EXPECT_TRUE(plugin.HasSetTime());
    EXPECT_FALSE(plugin.HasBlockInfo());
    EXPECT_EQ(plugin.Method(0).MethodName, "draw");
    EXPECT_EQ(plugin.Method(1).MethodName, "draw2");
    EXPECT_NE(plugin.Method(0).Address, nullptr);
    EXPECT_NE(plugin.Method(1).Address, nullptr);
    EXPECT_EQ(plugin.Method(2).MethodName, "");

    // ExecuteDLL takes any method name and does nothing with it.
    void* handle = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto execute = reinterpret_cast<QuorinEntryPoint>(dlsym(handle, "ExecuteDLL"));
    ASSERT_NE(execute, nullptr);
    execute("draw");
    execute("");
    dlclose(handle);
}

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

// The lattice's fog is its own colour unless the context holds one set for drawing, which it
// then keeps; GL's initial (0, 0, 0, 0) is no colour set.
TEST_F(FieldTest, FogTakesTheColourTheDemoSet) {
    lib_->Call("InitDLL", "0");
    using Colour = std::array<GLfloat, 4>;
    struct Case {
        Colour before;
        Colour after;
    };
    const Colour own = {0.2f, 0.29f, 0.35f, 1.0f};
    const Case cases[] = {
        {{0, 0, 0, 0}, own},
        {{0.8f, 0.2f, 0.1f, 1}, {0.8f, 0.2f, 0.1f, 1}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {own, own},
    };
    for (const char* method : {"draw", "draw2"}) {
        for (const Case& c : cases) {
            glFogfv(GL_FOG_COLOR, c.before.data());
            lib_->Call(method, "40");
            Colour colour{};
            glGetFloatv(GL_FOG_COLOR, colour.data());
            EXPECT_EQ(colour, c.after) << method << " after " << c.before[0] << "," << c.before[1]
                                       << "," << c.before[2] << "," << c.before[3];
        }
    }
}

// Both methods leave the stack depth alone and fog switched off, with its settings left in the
// context; draw leaves its turn on the current matrix, draw2 leaves the matrix untouched.
TEST_F(FieldTest, DrawLeavesStackFogAndMatrixAsDocumented) {
    lib_->Call("InitDLL", "0");
    lib_->Call("draw", "40");
    lib_->Call("setTimeDLL", "3600"); // 90 degrees

    struct Case {
        const char* method;
        GLfloat turn;
    };
    for (const Case& c : {Case{"draw", 90.0f}, Case{"draw2", 0.0f}}) {
        SCOPED_TRACE(c.method);
        for (const bool fogBefore : {false, true}) {
            glLoadIdentity();
            glTranslatef(1, 2, 3);
            glRotatef(30, 1, 0, 0);
            const Matrix before = GetMatrix();
            const GLint depth = ModelviewDepth();
            fogBefore ? glEnable(GL_FOG) : glDisable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_EXP);
            glFogf(GL_FOG_START, 1);
            glFogf(GL_FOG_END, 2);

            lib_->Call(c.method, "40");

            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_EQ(ModelviewDepth(), depth);
            ExpectMatrixNear(GetMatrix(), Turned(before, c.turn), c.method);
            EXPECT_FALSE(glIsEnabled(GL_FOG));
            GLint mode = 0;
            glGetIntegerv(GL_FOG_MODE, &mode);
            EXPECT_EQ(mode, GL_LINEAR);
            GLfloat start = 0, end = 0;
            glGetFloatv(GL_FOG_START, &start);
            glGetFloatv(GL_FOG_END, &end);
            EXPECT_EQ(start, 10.0f);
            EXPECT_EQ(end, 20.0f);
            std::array<GLfloat, 4> colour{};
            glGetFloatv(GL_FOG_COLOR, colour.data());
            EXPECT_NEAR(colour[0], 0.2f, 1e-6);
            EXPECT_NEAR(colour[1], 0.29f, 1e-6);
            EXPECT_NEAR(colour[2], 0.35f, 1e-6);
            EXPECT_NEAR(colour[3], 1.0f, 1e-6);
        }
    }
}

// A sequence of calls and the turn that the last one, a draw, applies.
struct TurnCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> calls;
    const char* lastDraw;
    GLfloat degrees;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldTurnTest : public FieldTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(FieldTurnTest, TurnsByClockOverDivisor) {
    for (const auto& [entry, argument] : GetParam().calls) {
        lib_->Call(entry, argument);
    }
    const GLfloat turn = TurnOfDraw(GetParam().lastDraw);
    EXPECT_NEAR(std::remainder(turn - GetParam().degrees, 360.0f), 0.0f, 1e-3)
        << "turned by " << turn;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTurnTest,
    ::testing::Values(
        TurnCase{"Clock7200Over40", {{"draw", "40"}, {"setTimeDLL", "7200"}}, "40", 180},
        TurnCase{"NewDivisorWaitsForNextTime", {{"draw", "40"}, {"setTimeDLL", "3600"}}, "20", 90},
        TurnCase{"NewDivisorFromNextTime",
                 {{"draw", "40"}, {"setTimeDLL", "3600"}, {"draw", "20"}, {"setTimeDLL", "3600"}},
                 "20",
                 180},
        TurnCase{"Draw2SetsTheDivisorToo",
                 {{"draw", "20"}, {"draw2", "40"}, {"setTimeDLL", "3600"}},
                 "20",
                 90},
        TurnCase{"NoDivisorYet", {{"setTimeDLL", "3600"}}, "40", 0},
        TurnCase{"ZeroDivisor", {{"draw", "0"}, {"setTimeDLL", "3600"}}, "0", 0},
        TurnCase{"TextDivisor", {{"draw", "fast"}, {"setTimeDLL", "3600"}}, "40", 0},
        TurnCase{"NegativeDivisor", {{"draw", "-40"}, {"setTimeDLL", "3600"}}, "-40", -90},
        TurnCase{"NegativeClock", {{"draw", "40"}, {"setTimeDLL", "-3600"}}, "40", -90},
        TurnCase{"ClockWithTrailingText", {{"draw", "40"}, {"setTimeDLL", " 3600ms"}}, "40", 90},
        TurnCase{"FractionalDegrees", {{"draw", "7"}, {"setTimeDLL", "100"}}, "7", 100.0f / 7}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

// The player loads the library once per instance; every load is the same library, so the last
// draw or draw2 of any instance sets the divisor for all.
TEST_F(FieldTest, InstancesShareTheDivisorAndAngle) {
    FieldLibrary second;
    ASSERT_TRUE(second.Ok());
    lib_->Call("draw", "20");
    second.Call("draw2", "40");
    lib_->Call("setTimeDLL", "3600");
    second.Call("setTimeDLL", "3600");
    EXPECT_NEAR(TurnOfDraw("40"), 90.0f, 1e-3);
    lib_->Call("draw", "20");
    second.Call("setTimeDLL", "3600");
    EXPECT_NEAR(std::fabs(TurnOfDraw("20")), 180.0f, 1e-3);
}

// One frame of "cubes draw 16" as the player renders it, with the lattice
// turned by 135 degrees so that the view runs diagonally into its bulk. The eye sits inside the
// lattice, so near cubes fill most of the frame; the far end shows through the slot between
// the cube layers at eye height. The depth buffer tells each pixel's distance from the eye:
// near faces show their own colour (the current colour, white), faces between the fog start
// and end are part fog, faces beyond the fog end are pure fog colour, uncovered pixels black.
TEST_F(FieldTest, FrameShowsNearCubesAndFogInTheDistance) {
    constexpr int width = 800, height = 600;
    constexpr double nearPlane = 1, farPlane = 1000;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, static_cast<double>(width) / height, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);

    lib_->Call("InitDLL", "0");
    lib_->Call("draw", "16");
    lib_->Call("setTimeDLL", "2160");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    lib_->Call("draw", "16");
    glFlush();

    SharedGL().SavePpm("prismlawn_frame.ppm");
    const std::vector<unsigned char> colour = SharedGL().ReadPixels();
    std::vector<GLfloat> depth(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());

    const std::array<int, 3> white = {255, 255, 255};
    const std::array<int, 3> fog = {51, 74, 89}; // (0.2, 0.29, 0.35) in bytes
    const std::array<int, 3> black = {0, 0, 0};
    int nearCount = 0, midCount = 0, farCount = 0, emptyCount = 0, wrong = 0;
    for (size_t i = 0; i < depth.size(); ++i) {
        const std::array<int, 3> got = {colour[i * 4], colour[i * 4 + 1], colour[i * 4 + 2]};
        const std::array<int, 3>* want = nullptr;
        if (depth[i] >= 1.0f) {
            want = &black;
            ++emptyCount;
        } else {
            const double ndc = 2.0 * depth[i] - 1.0;
            const double distance =
                2.0 * farPlane * nearPlane / (farPlane + nearPlane - ndc * (farPlane - nearPlane));
            // Margins cover fog measured along the view axis or as the true distance.
            if (distance < 8) {
                want = &white;
                ++nearCount;
            } else if (distance > 20.5) {
                want = &fog;
                ++farCount;
            } else if (distance > 11 && distance < 16) {
                // Part fog: strictly between the face colour and the fog colour.
                ++midCount;
                if ((got[0] <= fog[0] + 2 || got[0] >= white[0] - 2) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << i % width << "," << i / width << " at distance "
                                  << distance << " is " << got[0] << "," << got[1] << "," << got[2]
                                  << ", not part fog";
                }
            }
        }
        if (want == nullptr) {
            continue;
        }
        bool same = true;
        for (int k = 0; k < 3; ++k) {
            same = same && std::abs(got[k] - (*want)[k]) <= 2;
        }
        if (!same && ++wrong <= 5) {
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << " at depth " << depth[i]
                          << " is " << got[0] << "," << got[1] << "," << got[2];
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(nearCount, 100000) << "near cube faces";
    EXPECT_GT(midCount, 1000) << "part-fogged faces";
    EXPECT_GT(farCount, 300) << "fogged distance";
    RecordProperty("near", nearCount);
    RecordProperty("mid", midCount);
    RecordProperty("far", farCount);
    RecordProperty("empty", emptyCount);
}

} // namespace
