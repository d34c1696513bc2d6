// Edit mode's on-screen display drawn in an offscreen context: legible over whatever a demo left
// (lighting, texturing, fog, depth test, its own matrices), every letter drawn (the loading
// screen's font stops before "x"), and the GL state found restored for the demo's next frame.

#include "player/shell/hud.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using testing_support::GLContext;

// Pixels in an overlay box (x, y from the top left) whose colour `is` says is the one sought.
template <typename Is> int Count(const GLContext& gl, int x0, int y0, int x1, int y1, Is is) {
    const std::vector<unsigned char> pixels = gl.ReadPixels();
    int found = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const unsigned char* p = &pixels[(static_cast<size_t>(599 - y) * 800 + x) * 4];
            found += is(p[0], p[1], p[2]) ? 1 : 0;
        }
    }
    return found;
}

bool Bright(int r, int g, int b) {
    return r > 200 && g > 200 && b > 200;
}

bool Yellow(int r, int g, int b) {
    return r > 200 && g > 150 && b < 100;
}

// What a demo may leave behind at the end of its frame.
void DemoLeftovers() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(0.5f, 0.5f, 0.5f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3.0f, 0.0f, -7.0f);
}

TEST(Hud, LegibleOverADemosStateWhichItLeavesAsItWas) {
    GLContext gl(800, 600);
    QUORIN_REQUIRE_GL(gl);
    // A bright picture under the HUD, so the dark panel shows.
    glClearColor(0.9f, 0.9f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DemoLeftovers();
    GLfloat projection[16];
    GLfloat modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    TTextFont font;
    const std::string letters = "xyz xyz ~{}~";
    DrawHud({{letters, THudTone::Plain}, {"a warning", THudTone::Warning}}, font);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(font.GlyphCount, 256);

    // The panel darkens the picture behind the text, and the text is drawn: white, then yellow.
    const int lineTop = kHudMargin / 2;
    EXPECT_GT(Count(gl, 6, lineTop + 2, 60, lineTop + kHudLineHeight,
                    [](int r, int, int) { return r < 150; }),
              0);
    EXPECT_GT(Count(gl, kHudMargin, lineTop, kHudMargin + 40, lineTop + kHudLineHeight, Bright), 20)
        << "'xyz' drew nothing";
    EXPECT_GT(
        Count(gl, kHudMargin, lineTop + kHudLineHeight, 120, lineTop + 2 * kHudLineHeight, Yellow),
        20);
    EXPECT_EQ(Count(gl, 400, 300, 799, 599, [](int r, int, int) { return r < 200; }), 0)
        << "the panel covers more than its lines";

    for (const GLenum capability :
         {GL_LIGHTING, GL_LIGHT0, GL_TEXTURE_2D, GL_FOG, GL_DEPTH_TEST, GL_CULL_FACE}) {
        EXPECT_TRUE(glIsEnabled(capability)) << capability;
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.3f);
    EXPECT_FLOAT_EQ(colour[3], 0.4f);
    GLfloat after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(after, after + 16),
              std::vector<GLfloat>(projection, projection + 16));
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(after, after + 16),
              std::vector<GLfloat>(modelview, modelview + 16));
}

} // namespace
