// The shell's pieces: key codes, the title, the frame rate, viewport and initial GL state, the
// window procedure's close, key and title-timer handling, and the loop itself on a small demo in
// an offscreen window.

#include "player/platform/keys.h"
#include "player/platform/message_loop.h"
#include "player/platform/title.h"
#include "player/platform/window.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace {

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

// Edit mode's title names its units; play's keeps its text exactly (above).
TEST(Title, EditModeNamesTheUnitsOfItsValues) {
    TDemo demo;
    demo.Title = "Cube Field";
    demo.Position = 1968;
    demo.StartTick = 5000;
    demo.LastTick = 17300;
    EXPECT_EQ(EditTitleText(demo, FrameRate(6)),
              "Quorin V1.0 Cube Field   [60 FPS] Time: 1968 ticks Real Time: 12300 ms");
    EXPECT_EQ(TitleText(demo, FrameRate(6)),
              "Quorin V1.0 Cube Field   [60 FPS] Time: 1968 Real Time: 12300");
}

TEST(Title, AHugeTitleIsCutAndKeepsTheFormat) {
    TDemo demo;
    demo.Title = std::string(kMaxTitleBytes, 'a') + std::string(3 << 20, 'b');
    EXPECT_EQ(TitleText(demo, 0), "Quorin V1.0 " + std::string(kMaxTitleBytes, 'a') +
                                      "   [0 FPS] Time: 0 Real Time: 0");
}

class WindowGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl_.Ok()) {
            GTEST_SKIP() << "no offscreen OpenGL context available";
        }
    }
    testing_support::GLContext gl_{800, 600};
};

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
        const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
        const double aspect = static_cast<double>(c.width) / c.usedHeight;
        EXPECT_NEAR(m[0], f / aspect, 1e-6);
        EXPECT_NEAR(m[5], f, 1e-5);
        EXPECT_NEAR(m[10], -1001.0 / 999.0, 1e-5);
        EXPECT_NEAR(m[14], -2000.0 / 999.0, 1e-5);

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

TEST_F(WindowGLTest, SetupGLStateClearsToBlackWithDepthTestOn) {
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

SDL_Event Key(Uint32 type, SDL_Keycode key) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    return event;
}

class WindowProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        shell.Window.TimerEventType = SDL_RegisterEvents(1);
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
    SDL_Event TitleTimer() const {
        SDL_Event timer{};
        timer.type = shell.Window.TimerEventType;
        timer.user.code = kTitleTimerId;
        return timer;
    }
    TPlayerShell shell;
};

TEST_F(WindowProcTest, KeysAreKeptUnderTheirVirtualKeyCodesAndEscapeIsRemembered) {
    PlayerWindowProc(shell, Key(SDL_KEYDOWN, SDLK_q));
    EXPECT_EQ(shell.Keys[81], 1);
    EXPECT_FALSE(shell.EscapePressed);
    PlayerWindowProc(shell, Key(SDL_KEYDOWN, SDLK_ESCAPE));
    EXPECT_EQ(shell.Keys[27], 1);
    PlayerWindowProc(shell, Key(SDL_KEYUP, SDLK_ESCAPE));
    EXPECT_EQ(shell.Keys[27], 0);
    EXPECT_EQ(shell.Keys[81], 1);
    // Released before any frame looked: the press still counts.
    EXPECT_TRUE(shell.EscapePressed);
    PlayerWindowProc(shell, Key(SDL_KEYUP, SDLK_q));
    EXPECT_EQ(shell.Keys[81], 0);
}

TEST_F(WindowProcTest, CloseStopsTheClockFreesTheDemoAndPostsAQuit) {
    shell.Demo = std::make_unique<TDemo>();
    ConnectDemoToPlatform(shell);
    shell.Demo->StartClock();

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    PlayerWindowProc(shell, close);
    EXPECT_EQ(shell.Demo, nullptr);

    SDL_Event event{};
    ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);

    // Whatever still waits behind the close must leave the freed demo alone.
    PlayerWindowProc(shell, TitleTimer());
    RenderFrame(shell);
    PlayerWindowProc(shell, close);
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
}

TEST_F(WindowProcTest, TheTitleTimerPostsOnlyWhenNoRefreshIsWaiting) {
    Uint32 type = shell.Window.TimerEventType;
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_EQ(PostTitleTimerEvent(kTitlePeriodMs, &type), kTitlePeriodMs);
    }
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type), 1);
    SDL_FlushEvent(type);
    PostTitleTimerEvent(kTitlePeriodMs, &type);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type), 1);
}

// The loop on a demo with no plug-ins in an offscreen window: `beforeFrame` is told the number
// of the frame about to be rendered (1, 2, ...) and says whether to go on.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Chdir();
        dir.Write("demo.dmo", "version2\n1\n-1\n0\n\n\n\n\nLoop Test\n0\nmain\n-1\n0\n-1\n0\n"
                              "100000\n-1\n");
        shell.FullScreen = false;
        shell.Demo = std::make_unique<TDemo>();
        ConnectDemoToPlatform(shell);
        shell.Demo->ReadSettings("demo.dmo");
    }

    // Runs the loop; returns the number of frames rendered. At most 50: a loop that does not
    // end by itself is stopped there.
    int Run(const std::function<void(int frame)>& beforeFrame) {
        int frames = 0;
        shell.Hooks.beforeFrame = [&] {
            if (frames == 50) {
                return false;
            }
            ++frames;
            beforeFrame(frames);
            return true;
        };
        RunMessageLoop(shell);
        if (frames == 0) {
            ADD_FAILURE() << "no frame: the offscreen window could not be opened";
        }
        return frames;
    }

    testing_support::TempDir dir;
    TPlayerShell shell;
};

TEST_F(LoopTest, AnEscapeTapBetweenTwoFramesEndsTheRunAfterTheNextFrame) {
    std::array<GLint, 4> viewportAtFrameTwo{};
    const int frames = Run([&](int frame) {
        if (frame == 1) {
            // Down and up again before the next frame, then more events behind them.
            SDL_Event down = Key(SDL_KEYDOWN, SDLK_ESCAPE);
            SDL_Event up = Key(SDL_KEYUP, SDLK_ESCAPE);
            SDL_Event resize{};
            resize.type = SDL_WINDOWEVENT;
            resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
            resize.window.data1 = 123;
            resize.window.data2 = 45;
            SDL_PushEvent(&down);
            SDL_PushEvent(&up);
            SDL_PushEvent(&resize);
        } else if (frame == 2) {
            glGetIntegerv(GL_VIEWPORT, viewportAtFrameTwo.data());
        }
    });
    EXPECT_EQ(frames, 2) << "the tap was lost";
    // Once Escape is in, the frame comes before the events behind it.
    EXPECT_EQ(viewportAtFrameTwo, (std::array<GLint, 4>{0, 0, 800, 600}));
}

TEST_F(LoopTest, TitleRefreshesWaitingTogetherMakeOneRefreshBeforeTheNextFrame) {
    std::string titleAtFrameTwo;
    Run([&](int frame) {
        if (frame == 1) {
            // As if the timer had fired three times during a long frame.
            for (int i = 0; i < 3; ++i) {
                SDL_Event timer{};
                timer.type = shell.Window.TimerEventType;
                timer.user.code = kTitleTimerId;
                SDL_PushEvent(&timer);
            }
        } else if (frame == 2) {
            titleAtFrameTwo = SDL_GetWindowTitle(shell.Window.Handle);
        }
        if (frame == 2) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    // One frame since the last refresh: 10 FPS. A second refresh with no frame between would
    // have shown 0.
    EXPECT_EQ(titleAtFrameTwo.rfind("Quorin V1.0 Loop Test   [10 FPS] Time: ", 0), 0u)
        << titleAtFrameTwo;
}

// Edit mode at a --size larger than the screen: a window as large as fits with the same aspect,
// the frames drawn in it at its size (each load has a context of its own, where an offscreen
// picture would not exist), and the title with its units.
TEST_F(LoopTest, EditModeFitsALargeSizeToTheScreenAndDrawsInTheWindow) {
    shell.EditMode = true;
    shell.FitToScreen = true;
    shell.ScreenWidth = 16000;
    shell.ScreenHeight = 9000;
    std::array<GLint, 4> viewport{};
    int width = 0;
    int height = 0;
    GLint framebuffer = -1;
    std::string title;
    SDL_Rect screen{};
    Run([&](int frame) {
        if (frame == 1) {
            SDL_Event timer{};
            timer.type = shell.Window.TimerEventType;
            timer.user.code = kTitleTimerId;
            SDL_PushEvent(&timer);
        } else if (frame == 2) {
            glGetIntegerv(GL_VIEWPORT, viewport.data());
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
            SDL_GetWindowSize(shell.Window.Handle, &width, &height);
            title = SDL_GetWindowTitle(shell.Window.Handle);
            SDL_GetDisplayUsableBounds(0, &screen);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    ASSERT_GT(screen.w, 0);
    EXPECT_LE(width, screen.w);
    EXPECT_LE(height, screen.h);
    EXPECT_NEAR(static_cast<double>(width) / height, 16.0 / 9.0, 0.01);
    EXPECT_EQ(framebuffer, 0) << "drawn in the window";
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, width, height}));
    EXPECT_EQ(shell.PictureWidth, width);
    EXPECT_NE(title.find(" ticks Real Time: "), std::string::npos) << title;
}

} // namespace
