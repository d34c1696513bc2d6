// What stagehand's methods do to the picture and to the matrices, in an offscreen GL context:
// cameras and paths against GLU's look-at, transforms against GL's own, colours, light, fog,
// the clear colour and fades in pixels, and with the other two plug-ins drawing.
#include "tests/model3ds/writer3ds.h"
#include "tests/stagehand/stage_fixture.h"
#include "tests/support/test_support.h"
#include "tests/textures/picture_fixtures.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace stage_test {
namespace {

Matrix LookAtMatrix(double ex, double ey, double ez, double tx, double ty, double tz) {
    return MatrixOf([&] { gluLookAt(ex, ey, ez, tx, ty, tz, 0, 1, 0); });
}

TEST_F(StageTest, CameraReplacesTheModelviewWithALookAt) {
    glTranslatef(5, 5, 5); // := replaces whatever the frame had
    glMatrixMode(GL_PROJECTION);
    const Matrix projection = GetMatrix(GL_PROJECTION_MATRIX);
    Call("camera", "-3,4,12,6.75,6.75,6.75");
    ExpectMatrixNear(GetMatrix(), LookAtMatrix(-3, 4, 12, 6.75, 6.75, 6.75), "camera");
    ExpectMatrixNear(GetMatrix(GL_PROJECTION_MATRIX), projection, "projection");
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
}

// The eye goes round the centre once per turn, starting on its +z side, at the height given.
TEST_F(StageTest, OrbitCirclesTheCentreWithTheClock) {
    struct Case {
        int ms;
        double ex, ez;
    };
    for (const Case& c : {Case{0, 1, 8}, Case{2000, 6, 3}, Case{4000, 1, -2}, Case{6000, -4, 3},
                          Case{8000, 1, 8}}) {
        SetTime(c.ms);
        Call("orbit", "1,2,3,5,1.5,8000");
        ExpectMatrixNear(GetMatrix(), LookAtMatrix(c.ex, 3.5, c.ez, 1, 2, 3),
                         "orbit at " + std::to_string(c.ms) + " ms");
    }
}

// Keys in any order, from any instance; fly follows the curve through them and holds the ends.
TEST_F(StageTest, FlyFollowsThePathThroughItsKeysAndHoldsTheEnds) {
    TLibrary other("stagehand", "second");
    ASSERT_TRUE(other.Ok());
    // Eye x: 0, 2, 10, 4 at 2, 4, 6, 8 s; the target is straight ahead of the eye.
    Call("key", "tour,6,10,1,5,10,1,0");
    other.Call("key", "tour,2,0,1,5,0,1,0");
    Call("key", "tour,8,4,1,5,4,1,0");
    other.Call("key", "tour,4,2,1,5,2,1,0");
    struct Case {
        int ms;
        double x;
    };
    const double between = (-0 + 9 * 2 + 9 * 10 - 4) / 16.0; // halfway from 4 to 6 s
    for (const Case& c : {Case{0, 0}, Case{2000, 0}, Case{4000, 2}, Case{5000, between},
                          Case{6000, 10}, Case{8000, 4}, Case{60000, 4}}) {
        other.SetTime(c.ms);
        SetTime(c.ms);
        other.Call("fly", "tour");
        ExpectMatrixNear(GetMatrix(), LookAtMatrix(c.x, 1, 5, c.x, 1, 0),
                         "fly at " + std::to_string(c.ms) + " ms");
    }
    // A key again at a time already on the path replaces it (a layer may add keys every frame).
    Call("key", "tour,8,-4,1,5,-4,1,0");
    SetTime(9000);
    Call("fly", "tour");
    ExpectMatrixNear(GetMatrix(), LookAtMatrix(-4, 1, 5, -4, 1, 0), "replaced key");
}

TEST_F(StageTest, TransformsMultiplyTheModelviewAsGLWould) {
    SetTime(2500);
    struct Case {
        const char* method;
        const char* text;
        std::function<void()> gl;
    };
    const Case cases[] = {
        {"translate", "1,-2.5,3", [] { glTranslatef(1, -2.5f, 3); }},
        {"rotate", "30,1,1,0", [] { glRotatef(30, 1, 1, 0); }},
        {"scale", "2", [] { glScalef(2, 2, 2); }},
        {"scale", "1,0.5,-2", [] { glScalef(1, 0.5f, -2); }},
        {"spin", "0,1,0,10000", [] { glRotatef(90, 0, 1, 0); }},   // a quarter of 10 s
        {"spin", "1,0,0,-5000", [] { glRotatef(-180, 1, 0, 0); }}, // half a turn backwards
    };
    for (const Case& c : cases) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -5);
        glMatrixMode(GL_TEXTURE); // any mode: the modelview is the one moved
        Call(c.method, c.text);
        glMatrixMode(GL_MODELVIEW);
        ExpectMatrixNear(GetMatrix(), MatrixOf([&] {
                             glTranslatef(0, 0, -5);
                             c.gl();
                         }),
                         std::string(c.method) + " " + c.text);
        ExpectMatrixNear(GetMatrix(GL_TEXTURE_MATRIX), MatrixOf([] {}), "texture matrix");
    }
}

TEST_F(StageTest, PushAndPopBracketTransforms) {
    glTranslatef(0, 0, -5);
    const Matrix before = GetMatrix();
    Call("push", "");
    Call("rotate", "40,0,0,1");
    Call("push", "");
    Call("scale", "3");
    Call("pop", "");
    ExpectMatrixNear(GetMatrix(), MatrixOf([] {
                         glTranslatef(0, 0, -5);
                         glRotatef(40, 0, 0, 1);
                     }),
                     "after the inner pop");
    Call("pop", "");
    ExpectMatrixNear(GetMatrix(), before, "after the outer pop");
}

// A square filling the middle of the picture, `distance` in front of the eye, facing it.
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

std::array<int, 3> Middle() {
    const auto p = SharedGL().PixelAt(400, 300);
    return {p[0], p[1], p[2]};
}

void ExpectPixel(std::array<int, 3> got, std::array<int, 3> want, const std::string& what,
                 int tolerance = 2) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], tolerance)
            << what << ": " << got[0] << "," << got[1] << "," << got[2];
    }
}

TEST_F(StageTest, ColorPaintsUnlitAndLitSurfaces) {
    Call("color", "1,0.5,0");
    DrawSquare(5);
    ExpectPixel(Middle(), {255, 128, 0}, "unlit");
    // Lit from the eye, the square facing the light: GL's ambient share (0.2) plus the diffuse
    // share at its corners, which all see the light at the same angle. Another colour after the
    // light changes the lit surface too.
    const double lit = 0.2 + 5 / std::sqrt(1.5 * 1.5 * 2 + 25);
    const int half = static_cast<int>(std::lround(255 * 0.5 * lit));
    Call("light", "0,0,0");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSquare(5);
    ExpectPixel(Middle(), {255, half, 0}, "lit, facing the light");
    Call("color", "0,0.5,1");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSquare(5);
    ExpectPixel(Middle(), {0, half, 255}, "lit, new colour");
    // Light from the side: only the ambient share is left.
    Call("light", "-1000,0,-5");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSquare(5);
    const auto side = Middle();
    EXPECT_LT(side[2], 80) << "lit from the side";
    EXPECT_GT(side[2], 20) << "ambient light";
    Call("nolight", "");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSquare(5);
    ExpectPixel(Middle(), {0, 128, 255}, "unlit again");
}

// The player clears every frame with the clear colour; clear sets it for the frames to come.
TEST_F(StageTest, ClearSetsTheColourOfTheNextFrames) {
    Call("clear", "0.2,0.29,0.35");
    ExpectPixel(Middle(), {0, 0, 0}, "this frame keeps what it has");
    glClear(GL_COLOR_BUFFER_BIT);
    ExpectPixel(Middle(), {51, 74, 89}, "the next frame");
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[3], 0.0f) << "the player's clear alpha stays";
}

TEST_F(StageTest, FogFadesWhatIsDrawnNextIntoItsColour) {
    Call("color", "1,1,1");
    Call("fog", "0.2,0.29,0.35,10,20");
    struct Case {
        float distance;
        std::array<int, 3> want;
    };
    // Half way between 10 and 20: half white, half fog.
    for (const Case& c :
         {Case{5, {255, 255, 255}}, Case{15, {153, 165, 172}}, Case{30, {51, 74, 89}}}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawSquare(c.distance);
        ExpectPixel(Middle(), c.want, "fog at " + std::to_string(c.distance), 3);
    }
    Call("nofog", "");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSquare(30);
    ExpectPixel(Middle(), {255, 255, 255}, "no fog");
}

TEST_F(StageTest, ResetLeavesACleanSlate) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_FOG);
    glEnable(GL_BLEND);
    Call("color", "0,0,1,0.5");
    Call("reset", "");
    for (const GLenum cap : {GL_TEXTURE_2D, GL_LIGHTING, GL_FOG, GL_BLEND}) {
        EXPECT_FALSE(glIsEnabled(cap)) << cap;
    }
    DrawSquare(40);
    ExpectPixel(Middle(), {255, 255, 255}, "white, unfogged, unlit");
}

// The overlay is drawn over the frame: opacity a0 until t0, a1 from t1, a straight line between.
TEST_F(StageTest, FadeBlendsItsColourOverTheFrameWithTime) {
    struct Case {
        const char* text;
        int ms;
        std::array<int, 3> want; // over a blue frame, with a red overlay
    };
    const Case cases[] = {
        {"1,0,0,0,1,2,4", 1000, {0, 0, 255}},   {"1,0,0,0,1,2,4", 2000, {0, 0, 255}},
        {"1,0,0,0,1,2,4", 3000, {128, 0, 128}}, {"1,0,0,0,1,2,4", 3500, {191, 0, 64}},
        {"1,0,0,0,1,2,4", 4000, {255, 0, 0}},   {"1,0,0,0,1,2,4", 90000, {255, 0, 0}},
        {"1,0,0,1,0,2,4", 1000, {255, 0, 0}},   {"1,0,0,1,0,2,4", 3000, {128, 0, 128}},
        {"1,0,0,1,0,2,4", 5000, {0, 0, 255}},   {"1,0,0,0.25,0.25,0,1", 500, {64, 0, 191}},
        {"1,0,0,0,1,3,3", 2999, {0, 0, 255}},   {"1,0,0,0,1,3,3", 3000, {255, 0, 0}},
        {"1,0,0,-1,2,0,3", 500, {0, 0, 255}},   {"1,0,0,-1,2,0,3", 2900, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        glClearColor(0, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Something near, to show the overlay ignores depth and leaves the depth buffer alone.
        glColor3f(0, 0, 1);
        DrawSquare(1.5f);
        GLfloat depthBefore = 0;
        glReadPixels(400, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthBefore);
        SetTime(c.ms);
        Call("fade", c.text);
        GLfloat depthAfter = 0;
        glReadPixels(400, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthAfter);
        const std::string what = std::string(c.text) + " at " + std::to_string(c.ms) + " ms";
        ExpectPixel(Middle(), c.want, what);
        const auto corner = SharedGL().PixelAt(0, 0);
        ExpectPixel({corner[0], corner[1], corner[2]}, c.want, what + ", corner");
        EXPECT_EQ(depthAfter, depthBefore) << what;
    }
}

// The cube field lit: shaded in the current colour, hundreds of shades, fog towards the back.
TEST_F(StageTest, LightShadesTheCubeFieldInTheCurrentColour) {
    TLibrary cubes("prismlawn", "cubes");
    ASSERT_TRUE(cubes.Ok());
    cubes.Init();
    Call("clear", "0.2,0.29,0.35");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Call("camera", "-6,9,21,6.75,6.75,6.75");
    Call("light", "-6,20,21");
    Call("color", "1,0.55,0.15");
    cubes.Call("draw2", "16");
    glFinish();
    SharedGL().SavePpm(testing_support::BuildDir() / "tests" / "stagehand_lit_field.ppm");
    const std::vector<unsigned char> pixels = SharedGL().ReadPixels();
    EXPECT_GT(DistinctColours(pixels), 300u);
    EXPECT_GT(ShareOf(pixels, {51, 74, 89}, 1), 0.02) << "fog colour around the lattice";
    // Near cube faces show the colour's hue: much more red than blue.
    size_t warm = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        warm += pixels[i] > pixels[i + 2] + 60 ? 1 : 0;
    }
    EXPECT_GT(static_cast<double>(warm) / (pixels.size() / 4), 0.05);
    EXPECT_LT(ShareOf(pixels, {255, 255, 255}), 0.01) << "no flat white";
    Call("reset", "");
}

// Models keep their own materials under the light: a textured object drawn after a red one is
// not tinted red, and the red one stays red.
TEST_F(StageTest, LitModelsShowTheirOwnMaterials) {
    namespace w = writer3ds;
    testing_support::TempDir dir;
    dir.Chdir();
    const auto green = [](int, int) { return picture_fixtures::Rgba{30, 200, 40}; };
    dir.Write("data/green.bmp",
              picture_fixtures::MakeBmp(
                  {.width = 8,
                   .height = 8,
                   .pixels = picture_fixtures::TrueColourRows(8, 8, 24, false, green)}));
    // Two squares facing the eye (file coordinates are z-up: y is depth), red on the left.
    const auto square = [](float x0) {
        return std::vector<w::Vertex>{{x0, 6, -1}, {x0 + 2, 6, -1}, {x0 + 2, 6, 1}, {x0, 6, 1}};
    };
    const std::vector<w::Triangle> faces = {{0, 1, 2}, {0, 2, 3}};
    const std::vector<w::Uv> uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    dir.Write(
        "pair.3ds",
        w::File(
            {w::Material("red",
                         {w::Color24(w::kAmbient, 255, 0, 0), w::Color24(w::kDiffuse, 255, 0, 0)}),
             w::Material("grass", {w::Color24(w::kDiffuse, 255, 255, 255),
                                   w::Map(w::kTextureMap1, "green.bmp")}),
             w::MeshObject("left", square(-2.5f), faces, {w::FaceMaterial("red", {0, 1})}),
             w::MeshObject("right", square(0.5f), faces, {w::FaceMaterial("grass", {0, 1})}, uvs)})
            .Bytes());
    TLibrary models("meshvault", "models");
    ASSERT_TRUE(models.Ok());
    models.Init();
    models.Call("loadModel", "pair.3ds");

    Call("light", "0,0,0");
    models.Call("drawModel", "pair.3ds");
    glFinish();
    SharedGL().SavePpm(testing_support::BuildDir() / "tests" / "stagehand_lit_models.ppm");
    const auto left = SharedGL().PixelAt(330, 300);
    const auto right = SharedGL().PixelAt(470, 300);
    EXPECT_GT(left[0], 180) << "red object";
    EXPECT_LT(left[1] + left[2], 40) << "red object";
    EXPECT_GT(right[1], 150) << "green texture";
    EXPECT_LT(right[0], 60) << "texture not tinted by the red object before it";
    Call("reset", "");
}

} // namespace
} // namespace stage_test
