// How a scene can be made to look: coloured lights and more than one, the ambient light, shiny
// materials, the fog colour the cube field takes, and the projection's near and far planes, in
// pixels of an offscreen GL context.
#include "tests/stagehand/stage_fixture.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace stage_test {
namespace {

using Rgb = std::array<int, 3>;

// A white square `distance` in front of the eye, facing it, filling the middle of the picture
// (x from 220 to 580 of 800). Drawn from the identity, so that lights placed before it are in
// eye coordinates.
void DrawSquare(float distance) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const float h = distance * 0.3f;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-h, -h, -distance);
    glVertex3f(h, -h, -distance);
    glVertex3f(h, h, -distance);
    glVertex3f(-h, h, -distance);
    glEnd();
    glPopMatrix();
}

Rgb PixelAt(int x, int y) {
    const auto p = SharedGL().PixelAt(x, y);
    return {p[0], p[1], p[2]};
}

std::string Text(const Rgb& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

void Fresh() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A red light at the left and a blue one at the right, just in front of a white square: its
// left shows red, its right blue, its middle both. With no ambient light nothing else is lit.
TEST_F(StageTest, ARedAndABlueLightGiveBothColours) {
    Call("ambient", "0,0,0");
    Call("light", "-2,0,-4,1,0,0");
    Call("light", "2,2,0,-4,0,0,1");
    Fresh();
    DrawSquare(5);
    SharedGL().SavePpm(testing_support::BuildDir() / "tests" / "stagehand_two_lights.ppm");
    const Rgb left = PixelAt(240, 300);
    const Rgb middle = PixelAt(400, 300);
    const Rgb right = PixelAt(560, 300);
    EXPECT_GT(left[0], left[2] + 40) << "left " << Text(left);
    EXPECT_GT(right[2], right[0] + 40) << "right " << Text(right);
    EXPECT_GT(middle[0], 40) << "middle " << Text(middle);
    EXPECT_GT(middle[2], 40) << "middle " << Text(middle);
    EXPECT_NEAR(middle[0], middle[2], 3) << "the middle sees both alike";
    for (const Rgb& c : {left, middle, right}) {
        EXPECT_EQ(c[1], 0) << "no green anywhere: " << Text(c);
    }

    // Light 2 off: only red is left, the lighting stays on.
    Call("nolight", "2");
    Fresh();
    DrawSquare(5);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(PixelAt(560, 300)[2], 0) << Text(PixelAt(560, 300));
    EXPECT_GT(PixelAt(560, 300)[0], 20) << Text(PixelAt(560, 300));

    // `light x,y,z` is the white light it always was: grey, every channel alike.
    Call("light", "0,0,0");
    Fresh();
    DrawSquare(5);
    const Rgb white = PixelAt(400, 300);
    EXPECT_GT(white[1], 200) << Text(white);
    EXPECT_EQ(white[0], white[1]);
    EXPECT_EQ(white[2], white[1]);
    Call("reset", "");
}

// The light behind the square leaves its face in shadow: what shows there is the ambient light
// times the colour, exactly.
TEST_F(StageTest, AmbientLiftsAShadowedFace) {
    struct Case {
        const char* ambient; // nullptr: as the player starts (GL's 0.2)
        Rgb want;
    };
    const Case cases[] = {
        {nullptr, {51, 51, 51}},
        {"0,0,0", {0, 0, 0}},
        {"0.6,0.6,0.6", {153, 153, 153}},
        {"0.2,0.4,1", {51, 102, 255}},
    };
    for (const Case& c : cases) {
        PlayerState();
        if (c.ambient != nullptr) {
            Call("ambient", c.ambient);
        }
        Call("light", "0,0,-20");
        Fresh();
        DrawSquare(5);
        const Rgb got = PixelAt(400, 300);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], c.want[k], 2)
                << (c.ambient != nullptr ? c.ambient : "default") << ": " << Text(got);
        }
        Call("reset", "");
    }
}

// A shiny material shows the light's highlight; `color` keeps the shine, `reset` ends it.
TEST_F(StageTest, ShineAddsTheLightsHighlight) {
    const auto lit = [this] {
        Call("light", "0,0,0");
        Fresh();
        DrawSquare(5);
        return PixelAt(400, 300);
    };
    Call("color", "0.3,0.3,0.3");
    const Rgb matte = lit();
    Call("shine", "16");
    const Rgb shiny = lit();
    Call("color", "0.3,0.3,0.3");
    const Rgb stillShiny = lit();
    Call("shine", "16,0,0,1");
    const Rgb blueShine = lit();
    Call("reset", "");
    Call("color", "0.3,0.3,0.3");
    const Rgb afterReset = lit();
    EXPECT_LT(matte[0], 120) << Text(matte);
    EXPECT_GT(shiny[0], matte[0] + 100) << Text(shiny);
    EXPECT_EQ(stillShiny, shiny);
    EXPECT_EQ(blueShine[0], matte[0]) << Text(blueShine);
    EXPECT_GT(blueShine[2], matte[2] + 100) << Text(blueShine);
    EXPECT_EQ(afterReset, matte);
    Call("reset", "");
}

// Seen from a corner outside the lattice, its far cubes melt into the fog colour: the lattice's
// own while the demo sets none, the demo's once it does, its own again after a reset.
TEST_F(StageTest, TheCubeFieldTakesTheFogColourSet) {
    TLibrary cubes("prismlawn", "cubes");
    ASSERT_TRUE(cubes.Ok());
    cubes.Init();
    const Rgb own = {51, 74, 89};
    const Rgb red = {204, 51, 26};
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> calls;
        Rgb fog;
    };
    const Case cases[] = {
        {"none set", {}, own},
        {"fog colour alone", {{"fog", "0.8,0.2,0.1"}}, red},
        {"fog with distances, after the field last frame", {{"fog", "0.8,0.2,0.1,2,3"}}, red},
        {"reset", {{"fog", "0.8,0.2,0.1"}, {"reset", ""}}, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerState();
        for (const auto& [method, text] : c.calls) {
            Call(method, text);
        }
        Call("nofog", "");
        Fresh();
        Call("camera", "-6,9,21,6.75,6.75,6.75");
        cubes.Call("draw2", "0");
        glFinish();
        SharedGL().SavePpm(testing_support::BuildDir() / "tests" /
                           ("stagehand_fog_field_" + std::to_string(&c - cases) + ".ppm"));
        const std::vector<unsigned char> pixels = SharedGL().ReadPixels();
        EXPECT_GT(ShareOf(pixels, c.fog, 1), 0.01) << "far cubes in the fog colour";
        EXPECT_EQ(ShareOf(pixels, c.fog == own ? red : own, 1), 0.0);
        std::array<GLfloat, 4> left{};
        glGetFloatv(GL_FOG_COLOR, left.data());
        EXPECT_NEAR(left[0] * 255, c.fog[0], 0.6);
    }
    Call("reset", "");
}

// Squares nearer than the near plane or beyond the far one are clipped away; `clip` moves the
// planes and keeps the field of view, `reset` puts the player's 1 and 1000 back.
TEST_F(StageTest, NearAndFarPlanesChangeWhatIsClipped) {
    struct Case {
        const char* planes; // nullptr: the player's
        float distance;
        bool seen;
    };
    const Case cases[] = {
        {nullptr, 0.5f, false},   {nullptr, 2, true},      {nullptr, 900, true},
        {nullptr, 1100, false},   {"0.1,100", 0.5f, true}, {"0.1,100", 150, false},
        {"0.1,5000", 1100, true}, {"3,1000", 2, false},    {"3,1000", 4, true},
    };
    const Matrix player = GetMatrix(GL_PROJECTION_MATRIX);
    for (const Case& c : cases) {
        const std::string what = std::string(c.planes != nullptr ? c.planes : "player's") + " at " +
                                 std::to_string(c.distance);
        if (c.planes != nullptr) {
            Call("clip", c.planes);
            const Matrix moved = GetMatrix(GL_PROJECTION_MATRIX);
            EXPECT_EQ(moved[0], player[0]) << what << ": the same field of view";
            EXPECT_EQ(moved[5], player[5]) << what;
        }
        Fresh();
        DrawSquare(c.distance);
        EXPECT_EQ(PixelAt(400, 300)[0] == 255, c.seen) << what;
        Call("reset", "");
        ExpectMatrixNear(GetMatrix(GL_PROJECTION_MATRIX), player, what + ": reset");
    }
}

} // namespace
} // namespace stage_test
