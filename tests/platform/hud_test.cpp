// Edit mode's on-screen display drawn in an offscreen context: legible over whatever a demo left
// (lighting, texturing, fog, depth test, its own matrices), every letter drawn (the loading
// screen's font stops before "x"), and the GL state found restored for the demo's next frame.

#include "player/core/sound.h"
#include "player/platform/hud.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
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

// A mono 16-bit WAV file of a sine at 44100 Hz.
std::string SineWav(double hz, double amplitude, double seconds) {
    const uint32_t samples = static_cast<uint32_t>(seconds * 44100);
    std::string data(samples * 2, '\0');
    for (uint32_t i = 0; i < samples; ++i) {
        const int16_t value = static_cast<int16_t>(
            std::lround(32767 * amplitude * std::sin(2 * M_PI * hz * i / 44100)));
        std::memcpy(&data[i * 2], &value, 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    return "RIFF" + u32(36 + samples * 2) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) +
           u32(88200) + u16(2) + u16(16) + "data" + u32(samples * 2) + data;
}

bool Lit(int r, int g, int b) {
    return r > 40 || g > 40 || b > 40;
}

bool Green(int r, int g, int b) {
    return g > 200 && r < 120 && b < 150;
}

TEST(Hud, TheSoundtracksSpectrumAndLoudnessAtTheTopRight) {
    GLContext gl(800, 600);
    QUORIN_REQUIRE_GL(gl);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // No soundtrack: nothing is drawn.
    DrawHudAudio(500);
    EXPECT_EQ(Count(gl, 0, 0, 799, 599, Lit), 0);

    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write("music.wav", SineWav(1000, 0.5, 1.0));
    TDemoPlatform platform;
    TSound sound(platform);
    sound.OpenStream("music.wav");
    DrawHudAudio(500);
    // The spectrum's bars span x 600 to 791 (3 pixels a bar, 8 of the 512 values each) and y 8
    // to 47; 1 kHz is value 46, bar 5 (x 615 to 616). High frequencies stay dark.
    EXPECT_GT(Count(gl, 615, 8, 616, 47, Lit), 40);
    EXPECT_EQ(Count(gl, 750, 8, 791, 30, Lit), 0);
    // Loudness under it: root mean square 0.35 of 192 pixels, about 68, in green.
    EXPECT_NEAR(Count(gl, 600, 52, 791, 57, Green) / 6, 68, 2);
    // Nothing at the top left, where the HUD's text goes.
    EXPECT_EQ(Count(gl, 0, 0, 500, 100, Lit), 0);
}

} // namespace
