// The window layer's pieces that need no real window: key codes, the title, the frame rate,
// viewport and initial GL state, and the window procedure's close and key handling.

#include "player/core/demo.h"
#include "player/shell/window.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Letters take their upper-case code: SDL's `a` is 97 and becomes 65. Left Shift and right Ctrl
// give the codes that name no side, 16 and 17, and keypad digits stay apart from the main row.
// Keys without a mapping, such as F13, give 0.
TEST(VirtualKeyFromSdl, MapsToWindowsVirtualKeyCodes) {
    struct Case {
        SDL_Keycode key;
        int code;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, 27}, {SDLK_a, 65},      {SDLK_z, 90},     {SDLK_0, 48},
        {SDLK_9, 57},      {SDLK_F1, 112},    {SDLK_F12, 123},  {SDLK_LEFT, 37},
        {SDLK_UP, 38},     {SDLK_RIGHT, 39},  {SDLK_DOWN, 40},  {SDLK_RETURN, 13},
        {SDLK_SPACE, 32},  {SDLK_LSHIFT, 16}, {SDLK_RCTRL, 17}, {SDLK_KP_0, 96},
        {SDLK_KP_9, 105},  {SDLK_DELETE, 46}, {SDLK_F13, 0},    {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyFromSdl(c.key), c.code) << SDL_GetKeyName(c.key);
    }
}

// The value 61 given to `FrameRate` appears as 610 FPS, ten times as much. Real Time is `LastTick`
// minus `StartTick`, here 6000 - 5000 = 1000. An empty title keeps the spaces on both sides of it,
// hence four in a row.
TEST(Title, ShowsTitleRatePositionAndClockTime) {
    TDemo demo;
    demo.Title = "Cube Field";
    demo.Position = 160;
    demo.StartTick = 5000;
    demo.LastTick = 6000;
    EXPECT_EQ(TitleText(demo, FrameRate(61)),
              "Quorin V1.0 Cube Field   [610 FPS] Time: 160 Real Time: 1000");
    demo.Title.clear();
    demo.Position = 0;
    demo.LastTick = 5000;
    EXPECT_EQ(TitleText(demo, FrameRate(0)), "Quorin V1.0    [0 FPS] Time: 0 Real Time: 0");
}

// Each test gets its own context, because googletest builds a new fixture object per test; GL
// state set in one cannot reach another. A skip in SetUp keeps the test body from running without
// a context.
class WindowGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl_.Ok()) {
            GTEST_SKIP() << "no offscreen OpenGL context available";
        }
    }
    testing_support::GLContext gl_{800, 600};
};

// Height 0 would divide by zero in the aspect ratio, so 640 x 0 is treated as 640 x 1, with an
// aspect of 640.
TEST_F(WindowGLTest, ResizeViewportTakesHeightZeroAsOne) {
    struct Case {
        int width, height, usedHeight;
    };
    for (const Case c : {Case{800, 600, 600}, Case{640, 0, 1}}) {
        ResizeViewport(c.width, c.height);
        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, c.width, c.usedHeight}));

        // gluPerspective(45 degrees, width / height, 1, 1000).
        std::array<GLdouble, 16> m{};
        glGetDoublev(GL_PROJECTION_MATRIX, m.data());
        // Half of the 45 degrees gives f of about 2.414; at 800 x 600 the aspect is 1.333 and
        // `m[0]` about 1.811. GL stores matrices by column, so `m[10]` and `m[14]` hold the depth
        // terms, -(1000 + 1) / 999 and -2 * 1000 * 1 / 999.
        const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
        const double aspect = static_cast<double>(c.width) / c.usedHeight;
        EXPECT_NEAR(m[0], f / aspect, 1e-6);
        EXPECT_NEAR(m[5], f, 1e-5);
        EXPECT_NEAR(m[10], -1001.0 / 999.0, 1e-5);
        EXPECT_NEAR(m[14], -2000.0 / 999.0, 1e-5);

        // Later matrix calls act on the current mode; left at projection, they would change the
        // perspective just set.
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

TEST_F(WindowGLTest, SetupGLStateClearsToBlackWithDepthTestOn) {
    // These start from the opposite of what is expected, so the checks below cannot pass on
    // leftover defaults.
    glClearColor(1, 1, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    SetupGLState();

    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f); // 500 clamped
    GLint func = 0, shade = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(func, GL_LESS);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    const auto pixel = gl_.PixelAt(400, 300);
    EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0);
}

// `Demo` and `Keys` are globals shared by the tests. TearDown frees a demo that a test left
// behind, and deleting null does nothing. `Keys` is not cleared, so a test releases the keys it
// presses. The flush keeps waiting events from being counted as this test's own.
class WindowProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        delete Demo;
        Demo = nullptr;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    static SDL_Event Key(Uint32 type, SDL_Keycode key) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        return event;
    }
};

TEST_F(WindowProcTest, KeysAreKeptUnderTheirVirtualKeyCodes) {
    PlayerWindowProc(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    PlayerWindowProc(Key(SDL_KEYDOWN, SDLK_q));
    EXPECT_EQ(Keys[27], 1);
    EXPECT_EQ(Keys[81], 1);
    PlayerWindowProc(Key(SDL_KEYUP, SDLK_ESCAPE));
    EXPECT_EQ(Keys[27], 0);
    EXPECT_EQ(Keys[81], 1);
    PlayerWindowProc(Key(SDL_KEYUP, SDLK_q));
    EXPECT_EQ(Keys[81], 0);
}

TEST_F(WindowProcTest, CloseStopsTheClockFreesTheDemoAndPostsAQuit) {
    // The window procedure frees this object on close, so the test must not delete it or keep a
    // pointer to it.
    Demo = new TDemo;
    ConnectDemoToPlatform(*Demo);
    Demo->StartClock();

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    PlayerWindowProc(close);
    EXPECT_EQ(Demo, nullptr);

    SDL_Event event{};
    // SDL_GETEVENT removes the quit from the queue, so the same check at the end can only find one
    // posted later.
    ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);

    // Whatever still waits behind the close must leave the freed demo alone.
    SDL_Event timer{};
    timer.type = SDL_USEREVENT;
    timer.user.code = 1;
    PlayerWindowProc(timer);
    RenderFrame();
    PlayerWindowProc(close);
    // A close with no demo left still posts a quit.
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
}

} // namespace
