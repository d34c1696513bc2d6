#include "player/shell/window.h"

#include "common/leak_reports.h"
#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/int_text.h"
#include "player/shell/loading_screen.h"
#include "player/shell/text_font.h"

#include <GL/glu.h>
#include <SDL_opengl.h>

#include <cmath>

#if defined(__SANITIZE_ADDRESS__)
#endif

TDemo* Demo = nullptr;
int32_t ScreenWidth = 0;
int32_t ScreenHeight = 0;
bool FullScreen = false;
uint8_t Keys[256] = {};
int32_t FrameCount = 0;
bool OffscreenFallback = false;

namespace {

// The SDL timer of the title refresh posts user events of this kind; code 1 is the title timer.
constexpr Sint32 kTitleTimerId = 1;
constexpr Uint32 kTitleTimerPeriodMs = 100;

struct PlayerWindow {
    bool videoStarted = false; // stands for the registered window class
    bool switched = false;     // set-up changed the display mode
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    SDL_TimerID titleTimer = 0;
    Uint32 timerEventType = 0;
    // An Escape key-down not yet seen by a frame's end check. The loop handles every waiting
    // event before a frame, so a quick tap's key-down and key-up can both arrive before the
    // frame looks at `Keys`; the press must still end the run.
    bool escapePressed = false;
};
PlayerWindow state;

void ReportError(const char* text) {
    ShowMessage(text, "Error");
}

// Runs on SDL's timer thread: only posts the event; the loop does the work.
Uint32 PostTitleTimerEvent(Uint32 interval, void* /*unused*/) {
    SDL_Event event{};
    event.type = state.timerEventType;
    event.user.code = kTitleTimerId;
    SDL_PushEvent(&event);
    return interval;
}

// An exact width x height mode of the first display with at least `bits` bits per pixel
// (SDL counts the padded 32-bit formats as 24 bits of colour).
bool FindDisplayMode(int32_t width, int32_t height, int32_t bits, SDL_DisplayMode& found) {
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w != width || mode.h != height) {
            continue;
        }
        const int modeBits = static_cast<int>(SDL_BYTESPERPIXEL(mode.format)) * 8;
        if (modeBits >= bits) {
            found = mode;
            return true;
        }
    }
    return false;
}

// A double-buffered RGBA 8-8-8-8 context with `depth` depth bits and no stencil.
void SetPixelFormatAttributes(int depth) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Creates the window and its context with the deepest depth buffer available. Returns the
// set-up message to report, or nullptr when both exist.
const char* CreateWindowAndContext(int32_t width, int32_t height, Uint32 flags) {
    bool anyWindow = false;
    for (const int depth : {32, 24, 16}) {
        SetPixelFormatAttributes(depth);
        // Where the window system picks the visual with the window (X11), a depth it cannot
        // give makes the window fail; elsewhere the context does.
        SDL_Window* window = SDL_CreateWindow("Quorin V1.0 Loading...", 0, 0, width, height, flags);
        if (window == nullptr) {
            continue;
        }
        anyWindow = true;
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context != nullptr) {
            state.window = window;
            state.context = context;
            return nullptr;
        }
        SDL_DestroyWindow(window);
    }
    if (anyWindow) {
        return "Unable to create an OpenGL rendering context";
    }
    // No window at any depth: tell a pixel format nobody has from a window system that makes
    // no windows at all.
    SDL_GL_ResetAttributes();
    SDL_Window* probe =
        SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe != nullptr) {
        SDL_DestroyWindow(probe);
        return "Unable to find a suitable pixel format";
    }
    return "Unable to create window!";
}

// Window titles are 8-bit text; SDL wants UTF-8. Bytes above 127 are taken as Latin-1.
std::string Utf8FromLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

void RefreshTitle() {
    // A refresh still queued behind a close request finds the demo gone and does nothing.
    if (Demo == nullptr || state.window == nullptr) {
        return;
    }
    SDL_SetWindowTitle(state.window,
                       Utf8FromLatin1(TitleText(*Demo, FrameRate(FrameCount))).c_str());
    FrameCount = 0;
}

void PostQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// The close request: the one route on which the demo, and with it every plug-in, is freed
// while the context is still current.
void CloseDemo() {
    if (Demo != nullptr) {
        Demo->StopClock();
        delete Demo;
        Demo = nullptr;
    }
    PostQuit();
}

} // namespace

uint8_t VirtualKeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<uint8_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<uint8_t>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<uint8_t>(112 + (key - SDLK_F1));
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return static_cast<uint8_t>(97 + (key - SDLK_KP_1));
    }
    switch (key) {
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    case SDLK_PAUSE:
        return 19;
    case SDLK_CAPSLOCK:
        return 20;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_SPACE:
        return 32;
    case SDLK_PAGEUP:
        return 33;
    case SDLK_PAGEDOWN:
        return 34;
    case SDLK_END:
        return 35;
    case SDLK_HOME:
        return 36;
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_PRINTSCREEN:
        return 44;
    case SDLK_INSERT:
        return 45;
    case SDLK_DELETE:
        return 46;
    case SDLK_KP_0:
        return 96;
    case SDLK_KP_MULTIPLY:
        return 106;
    case SDLK_KP_PLUS:
        return 107;
    case SDLK_KP_MINUS:
        return 109;
    case SDLK_KP_PERIOD:
        return 110;
    case SDLK_KP_DIVIDE:
        return 111;
    case SDLK_NUMLOCKCLEAR:
        return 144;
    case SDLK_SCROLLLOCK:
        return 145;
    default:
        return 0;
    }
}

int32_t FrameRate(int32_t frames) {
    return static_cast<int32_t>(std::nearbyint(frames * 1000.0 / kTitleTimerPeriodMs));
}

std::string TitleText(const TDemo& demo, int32_t rate) {
    return "Quorin V1.0 " + demo.Title + "   [" + IntToText(rate) + " FPS] " +
           "Time: " + IntToText(demo.Position) + " Real Time: " + IntToText(demo.CurrentTime());
}

void ConnectDemoToPlatform(TDemo& demo) {
    demo.Platform.Ticks = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
    // The header pre-read draws before any window exists: nothing to draw on yet.
    demo.Platform.DrawLoadingScreen = [] {
        if (state.context != nullptr) {
            DrawLoadingScreenPicture(Progress, [] { SDL_GL_SwapWindow(state.window); });
        }
    };
    demo.Platform.CreateTextFont = [] {
        if (state.context != nullptr) {
            CreateTextFont("Arial");
        }
    };
}

bool OpenPlayerWindow(int32_t width, int32_t height, int32_t bits) {
    // A close request is handled by the loop (it frees the demo first), not by SDL.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0;
    if (!started && OffscreenFallback) {
        // Overrides SDL_VIDEODRIVER too: whatever was asked for could not start.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0;
    }
    if (!started) {
        Diagnostic(std::string("video start-up failed: ") + SDL_GetError());
        ReportError("Failed to register the window class!");
        return false;
    }
    state.videoStarted = true;
    state.timerEventType = SDL_RegisterEvents(1);

    // A real mode switch needs a mode of exactly the asked size; without one, or when SDL
    // refuses it, the player says so once and plays in a normal window of the same size.
    SDL_DisplayMode mode{};
    if (FullScreen) {
        if (FindDisplayMode(width, height, bits, mode)) {
            state.switched = true;
        } else {
            ReportError("Unable to switch to fullscreen!");
        }
    }
    if (state.switched) {
        SDL_ShowCursor(SDL_DISABLE);
    }

    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                         (state.switched ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
    const char* failure = CreateWindowAndContext(width, height, flags);
    Uint32 windowId = 0;
    if (failure == nullptr) {
        windowId = SDL_GetWindowID(state.window);
        if (windowId == 0) {
            failure = "Unable to get a device context!";
        } else if (SDL_GL_MakeCurrent(state.window, state.context) != 0) {
            failure = "Unable to activate OpenGL rendering context";
        }
    }
    if (failure != nullptr) {
        DestroyPlayerWindow(state.switched);
        ReportError(failure);
        return false;
    }
    KeepLoadedLibrariesForLeakReports();
    // Plug-ins receive the window id as their device context when they are created.
    Demo->Instances->SetDeviceContext(IntToText(static_cast<int32_t>(windowId)));

    if (state.switched && SDL_SetWindowDisplayMode(state.window, &mode) != 0) {
        ReportError("Unable to switch to fullscreen!");
        SDL_SetWindowFullscreen(state.window, 0);
        SDL_ShowCursor(SDL_ENABLE);
        state.switched = false;
    }

    state.titleTimer = SDL_AddTimer(kTitleTimerPeriodMs, PostTitleTimerEvent, nullptr);

    SDL_ShowWindow(state.window);
    SDL_RaiseWindow(state.window);

    ResizeViewport(width, height);
    SetupGLState();
    CreateTextFont("Arial");

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    Demo->DrawLoadingScreen();
    glFlush();
    SDL_GL_SwapWindow(state.window);

    if (!Demo->ProjectLoaded) {
        Demo->LoadProject("demo.dmo");
        Demo->Music->OpenStream("music.mp3");
        Demo->Music->Play();
        Demo->StartClock();
        Demo->SetPosition(0);
    }
    return true;
}

void DestroyPlayerWindow(bool fullScreen) {
    if (fullScreen) {
        if (state.window != nullptr) {
            SDL_SetWindowFullscreen(state.window, 0);
        }
        SDL_ShowCursor(SDL_ENABLE);
    }
    if (state.titleTimer != 0) {
        SDL_RemoveTimer(state.titleTimer);
        state.titleTimer = 0;
    }
    // SDL's releases below return nothing; only detaching the context can report a failure.
    if (state.videoStarted && SDL_GL_MakeCurrent(state.window, nullptr) != 0) {
        ReportError("Release of DC and RC failed!");
    }
    if (state.context != nullptr) {
        SDL_GL_DeleteContext(state.context);
        state.context = nullptr;
    }
    if (state.window != nullptr) {
        SDL_DestroyWindow(state.window);
        state.window = nullptr;
    }
    if (state.videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
        state.videoStarted = false;
    }
    state.switched = false;
}

void RunMessageLoop(const FrameHooks& hooks) {
    if (!OpenPlayerWindow(ScreenWidth, ScreenHeight, 32)) {
        return;
    }
    // Every waiting event first; a frame only when none waits. No pacing, no swap interval.
    state.escapePressed = false;
    bool done = false;
    while (!done) {
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                done = true;
            } else {
                PlayerWindowProc(event);
            }
        } else {
            if (hooks.beforeFrame && !hooks.beforeFrame()) {
                break;
            }
            ++FrameCount;
            RenderFrame();
            if (hooks.afterFrame && !hooks.afterFrame()) {
                done = true;
            }
            SDL_GL_SwapWindow(state.window);
            if (Keys[27] == 1 || state.escapePressed) {
                done = true;
            }
        }
    }
    DestroyPlayerWindow(state.switched);
}

void RenderFrame() {
    if (Demo == nullptr) {
        return;
    }
    // One clock sample per frame: every reading of the time below sees the same value.
    Demo->UpdateClock();
    if (Demo->Music->IsPlaying()) {
        Demo->SetPosition(20 * (Demo->CurrentTime() / 125));
    }
    Demo->Instances->SetTime(Demo->CurrentTime());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    if (Demo->ExitRequested) {
        PostQuit(); // the frame still completes; the loop takes the quit next
    }
    // Positions 0 and 20 (the first 250 ms) run no layer.
    if (Demo->Position > 20) {
        Demo->RunAllLayers();
    }
    glFlush();
}

void ResizeViewport(int32_t width, int32_t height) {
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void SetupGLState() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(500.0); // clamped to 1
    glClearStencil(0);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void PlayerWindowProc(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            ResizeViewport(event.window.data1, event.window.data2);
        } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            CloseDemo();
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint8_t key = VirtualKeyFromSdl(event.key.keysym.sym);
        if (key != 0) {
            Keys[key] = event.type == SDL_KEYDOWN ? 1 : 0;
        }
        if (key == 27 && event.type == SDL_KEYDOWN) {
            state.escapePressed = true;
        }
        break;
    }
    default:
        if (event.type == state.timerEventType && state.timerEventType != 0 &&
            event.user.code == kTitleTimerId) {
            RefreshTitle();
        }
        break;
    }
}
