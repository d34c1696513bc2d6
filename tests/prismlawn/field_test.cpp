// The cube field plug-in as the player uses it: the built library loaded by the plug-in host,
// its entries and listed methods called with text, in an offscreen GL context. Every test starts
// from a freshly loaded library, so its state is all zero. Here: the entries and methods, the
// fog, the matrix and turn each draw leaves, and one rendered frame.
#include "quorin_plugin.h"
#include "tests/prismlawn/field_fixture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace prismlawn_test;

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
