#include "player/platform/window.h"

#include "common/leak_reports.h"
#include "common/message.h"
#include "player/core/host_services.h"
#include "player/core/int_text.h"
#include "player/platform/edit_shell.h"
#include "player/platform/frame_matrices.h"
#include "player/platform/loading_screen.h"
#include "player/platform/title.h"

#include <GL/glu.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

void ReportError(const char* text) {
    ShowMessage(text, "Error");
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

// A double-buffered RGBA 8-8-8-8 context with `depth` depth bits, `stencil` stencil bits and
// `samples` samples a pixel (0: no multisampling).
void SetPixelFormatAttributes(int depth, int stencil, int samples) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Creates the window and its context: multisampled with `samples` samples a pixel when the
// driver can (else with none), with an 8-bit stencil buffer when it can (else with none), and
// the deepest depth buffer available. Returns the set-up message to report, or nullptr when
// both exist.
const char* CreateWindowAndContext(TPlayerWindow& window, int32_t width, int32_t height,
                                   Uint32 flags, int32_t samples) {
    bool anyWindow = false;
    const std::vector<int32_t> sampleCounts =
        samples > 0 ? std::vector<int32_t>{samples, 0} : std::vector<int32_t>{0};
    for (const int stencil : {8, 0}) {
        for (const int32_t tried : sampleCounts) {
            for (const int depth : {32, 24, 16}) {
                SetPixelFormatAttributes(depth, stencil, tried);
                // Where the window system picks the visual with the window (X11), a format it
                // cannot give makes the window fail; elsewhere the context does.
                SDL_Window* handle =
                    SDL_CreateWindow("Quorin V1.0 Loading...", 0, 0, width, height, flags);
                if (handle == nullptr) {
                    continue;
                }
                anyWindow = true;
                SDL_GLContext context = SDL_GL_CreateContext(handle);
                if (context != nullptr) {
                    window.Handle = handle;
                    window.Context = context;
                    return nullptr;
                }
                SDL_DestroyWindow(handle);
            }
        }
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

// Starts SDL's video, timer and event subsystems; with the offscreen fallback, SDL's offscreen
// driver when the one asked for cannot start.
bool StartVideo(bool offscreenFallback) {
    // A close request is handled by the loop (it frees the demo first), not by SDL.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS;
    if (SDL_InitSubSystem(kSubsystems) == 0) {
        return true;
    }
    if (offscreenFallback) {
        // Overrides SDL_VIDEODRIVER too: whatever was asked for could not start.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(kSubsystems) == 0) {
            return true;
        }
    }
    Diagnostic(std::string("video start-up failed: ") + SDL_GetError());
    return false;
}

// Play at a --size larger than the screen: a window as large as fits on the screen with the
// picture's aspect, the frames rendered offscreen at the full size and shown scaled. Edit mode
// renders at the window's size instead: each of its loads draws in a context of its own, where
// an offscreen picture made in another does not exist; the aspect is the same.
void FitWindowToScreen(TPlayerShell& shell, int32_t& width, int32_t& height) {
    SDL_Rect screen{};
    if (SDL_GetDisplayUsableBounds(0, &screen) != 0 || (width <= screen.w && height <= screen.h)) {
        return;
    }
    const TPictureRect fitted = FitPicture(width, height, screen.w, screen.h);
    width = std::max(fitted.Width, 1);
    height = std::max(fitted.Height, 1);
    if (shell.EditMode) {
        shell.PictureWidth = width;
        shell.PictureHeight = height;
        return;
    }
    shell.Offscreen = true;
}

// Draws one loading screen into the window, whatever the frames are rendered into, with the
// font made again first when the load asked for it; shown unless `show` is false.
void DrawLoadingScreenNow(TPlayerShell& shell, int32_t progress, bool show) {
    if (shell.LoadingPace.TakeFontWish()) {
        CreateTextFont(shell.Font, "Arial");
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(shell.Window.Handle, &width, &height);
    std::function<void()> present;
    if (show) {
        present = [&shell] { SDL_GL_SwapWindow(shell.Window.Handle); };
    }
    DrawLoadingScreenPicture(progress, shell.Font, present, width, height);
}

// The time between two pictures of the display the window is on, in seconds (60 a second when
// the display does not tell).
double FrameInterval(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        return 1.0 / mode.refresh_rate;
    }
    return 1.0 / 60.0;
}

} // namespace

Uint32 PostTitleTimerEvent(Uint32 interval, void* eventType) {
    const Uint32 type = *static_cast<const Uint32*>(eventType);
    // One waiting refresh is enough. While the loop is busy (a load, a slow frame) the events
    // would otherwise pile up and be handled back to back, with no frame between them.
    if (SDL_HasEvent(type) == SDL_FALSE) {
        SDL_Event event{};
        event.type = type;
        event.user.code = kTitleTimerId;
        SDL_PushEvent(&event);
    }
    return interval;
}

bool ShowSdlMessageBox(const std::string& text, const std::string& caption) {
    const Uint32 icon = caption == "Error" ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    return SDL_ShowSimpleMessageBox(icon, caption.c_str(), text.c_str(), nullptr) == 0;
}

void ConnectDemoToPlatform(TPlayerShell& shell) {
    TDemoPlatform& platform = shell.Demo->Platform;
    platform.Ticks = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
    platform.Music = &shell.Music;
    // The header pre-read draws before any window exists: nothing to draw on yet.
    // At the pace the display shows pictures (loading_pace.h).
    platform.DrawLoadingScreen = [&shell](int32_t progress) {
        if (shell.Window.Context != nullptr && shell.LoadingPace.Ask(progress)) {
            DrawLoadingScreenNow(shell, progress, true);
        }
    };
    platform.CreateTextFont = [&shell] {
        if (shell.Window.Context != nullptr) {
            shell.LoadingPace.AskFont();
        }
    };
    platform.ClearScreen = [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ResetFrameMatrices();
    };
    platform.MatrixDepths = FrameMatrixDepths;
}

// Opens the window and its GL context, checks the multisampling it was given and makes the
// offscreen picture; returns the failure to report, or null.
static const char* OpenWindowAndContext(TPlayerShell& shell, int32_t width, int32_t height,
                                        Uint32& windowId, std::string& pictureFailure) {
    TPlayerWindow& window = shell.Window;
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                         (window.Switched ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
    // Frames rendered offscreen are multisampled there; the window only shows them.
    const int32_t windowSamples = shell.Offscreen ? 0 : shell.Samples;
    const char* failure = CreateWindowAndContext(window, width, height, flags, windowSamples);
    if (failure == nullptr) {
        windowId = SDL_GetWindowID(window.Handle);
        if (windowId == 0) {
            failure = "Unable to get a device context!";
        } else if (SDL_GL_MakeCurrent(window.Handle, window.Context) != 0) {
            failure = "Unable to activate OpenGL rendering context";
        }
    }
    if (failure == nullptr && windowSamples > 0) {
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        if (samples == 0) {
            Diagnostic("the OpenGL driver gives this window no multisampling: edges are not "
                       "smoothed (--msaa 0 asks for none)");
        }
    }
    if (failure == nullptr && shell.Offscreen &&
        !CreateOffscreenPicture(window.Picture, shell.PictureWidth, shell.PictureHeight,
                                shell.Samples, pictureFailure)) {
        failure = pictureFailure.c_str();
    }
    return failure;
}

// Sets up the GL state and the font, then shows the first loading screen.
static void DrawFirstLoadingScreen(TPlayerShell& shell, int32_t width, int32_t height) {
    TPlayerWindow& window = shell.Window;
    // The perspective of the frames; the loading screen sets its own.
    if (window.Picture.Framebuffer != 0) {
        ResizeViewport(window.Picture.Width, window.Picture.Height);
    } else {
        ResizeViewport(width, height);
    }
    SetupGLState();
    CreateTextFont(shell.Font, "Arial");

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    shell.LoadingPace.Begin(FrameInterval(window.Handle), window.Visible);
    shell.Demo->DrawLoadingScreen();
    glFlush();
    SDL_GL_SwapWindow(window.Handle);
}

bool OpenPlayerWindow(TPlayerShell& shell, int32_t width, int32_t height, int32_t bits) {
    TPlayerWindow& window = shell.Window;
    if (!StartVideo(shell.OffscreenFallback)) {
        ReportError("Failed to register the window class!");
        return false;
    }
    window.VideoStarted = true;
    window.TimerEventType = SDL_RegisterEvents(1);

    // A real mode switch needs a mode of exactly the asked size; without one, or when SDL
    // refuses it, the player says so once and plays in a normal window of the same size.
    SDL_DisplayMode mode{};
    if (shell.FullScreen) {
        if (FindDisplayMode(width, height, bits, mode)) {
            window.Switched = true;
        } else {
            ReportError("Unable to switch to fullscreen!");
        }
    }
    if (window.Switched) {
        SDL_ShowCursor(SDL_DISABLE);
    }
    if (!window.Switched && shell.FitToScreen) {
        FitWindowToScreen(shell, width, height);
    }

    Uint32 windowId = 0;
    std::string pictureFailure;
    const char* failure = OpenWindowAndContext(shell, width, height, windowId, pictureFailure);
    if (failure != nullptr) {
        DestroyPlayerWindow(window, window.Switched);
        ReportError(failure);
        return false;
    }
    KeepLoadedLibrariesForLeakReports();
    window.Visible = std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0;

    if (window.Switched && SDL_SetWindowDisplayMode(window.Handle, &mode) != 0) {
        ReportError("Unable to switch to fullscreen!");
        SDL_SetWindowFullscreen(window.Handle, 0);
        SDL_ShowCursor(SDL_ENABLE);
        window.Switched = false;
    }

    window.TitleTimer = SDL_AddTimer(kTitlePeriodMs, PostTitleTimerEvent, &window.TimerEventType);

    SDL_ShowWindow(window.Handle);
    SDL_RaiseWindow(window.Handle);

    DrawFirstLoadingScreen(shell, width, height);

    // Plug-ins receive the window id as their device context when they are created.
    const std::string deviceContext = IntToText(static_cast<int32_t>(windowId));
    if (shell.EditMode) {
        StartEditSession(shell, deviceContext);
    } else {
        shell.Demo->Start(deviceContext);
    }
    // The last screen the load asked for, when it was left out: the first frame starts from the
    // state it leaves.
    if (int32_t progress = 0; shell.LoadingPace.Finish(progress)) {
        DrawLoadingScreenNow(shell, progress, shell.LoadingPace.Seen());
    }
    if (shell.Demo->Title.size() > kMaxTitleBytes) {
        Diagnostic("the title in " + shell.Demo->ProjectFile + " is " +
                   std::to_string(shell.Demo->Title.size()) +
                   " bytes long; the window shows its first " + std::to_string(kMaxTitleBytes));
    }
    return true;
}

void DestroyPlayerWindow(TPlayerWindow& window, bool fullScreen) {
    if (fullScreen) {
        if (window.Handle != nullptr) {
            SDL_SetWindowFullscreen(window.Handle, 0);
        }
        SDL_ShowCursor(SDL_ENABLE);
    }
    if (window.TitleTimer != 0) {
        SDL_RemoveTimer(window.TitleTimer);
        window.TitleTimer = 0;
    }
    if (window.Picture.Framebuffer != 0) {
        DestroyOffscreenPicture(window.Picture);
    }
    // SDL's releases below return nothing; only detaching the context can report a failure.
    if (window.VideoStarted && SDL_GL_MakeCurrent(window.Handle, nullptr) != 0) {
        ReportError("Release of DC and RC failed!");
    }
    if (window.Context != nullptr) {
        SDL_GL_DeleteContext(window.Context);
        window.Context = nullptr;
    }
    if (window.Handle != nullptr) {
        SDL_DestroyWindow(window.Handle);
        window.Handle = nullptr;
    }
    if (window.VideoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
        window.VideoStarted = false;
    }
    window.Switched = false;
}

void BeginPicture(TPlayerShell& shell) {
    if (shell.Window.Picture.Framebuffer != 0) {
        BindOffscreenPicture(shell.Window.Picture);
    }
}

void ResolvePicture(TPlayerShell& shell) {
    ResolveOffscreenPicture(shell.Window.Picture);
}

void EndPicture(TPlayerShell& shell) {
    const TPlayerWindow& window = shell.Window;
    if (window.Picture.Framebuffer == 0) {
        return;
    }
    if (window.Visible) {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window.Handle, &width, &height);
        ShowOffscreenPicture(window.Picture, width, height);
    } else {
        UnbindOffscreenPicture();
    }
}

void ResizeViewport(int32_t width, int32_t height) {
    if (height == 0) {
        height = 1;
    }
    HostState().Width = width;
    HostState().Height = height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 1.0, 1000.0);
    RememberPlayerProjection();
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
