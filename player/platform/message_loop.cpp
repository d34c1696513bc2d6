#include "player/platform/message_loop.h"

#include "common/leak_reports.h"

#include "player/core/host_services.h"
#include "player/platform/edit_shell.h"
#include "player/platform/frame_watchdog.h"
#include "player/platform/keys.h"
#include "player/platform/title.h"
#include "player/platform/window.h"

#include <SDL_opengl.h>

#include <cassert>

namespace {

void PostQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// The close request: the one route on which the demo, and with it every plug-in, is freed
// while the context is still current.
void CloseDemo(TPlayerShell& shell) {
    if (shell.Demo != nullptr) {
        shell.Demo->StopClock();
        shell.Demo.reset();
    }
    PostQuit();
}

void RefreshTitle(TPlayerShell& shell) {
    // A refresh still queued behind a close request finds the demo gone; one with no frame
    // since the last refresh waits for the next period, so that frames always come between.
    if (shell.Demo == nullptr || shell.Window.Handle == nullptr || shell.TitleShown) {
        return;
    }
    shell.FrameRate = FrameRate(shell.FrameCount);
    const TPlayback& playback = shell.Playback;
    const std::string title =
        shell.Edit != nullptr
            ? EditTitleText(*shell.Demo, shell.FrameRate) + (playback.AtEnd()    ? kAtEndTitleMark
                                                             : playback.Paused() ? kPausedTitleMark
                                                                                 : "")
            : TitleText(*shell.Demo, shell.FrameRate) + (playback.Paused() ? kPausedTitleMark : "");
    SDL_SetWindowTitle(shell.Window.Handle, Utf8FromLatin1(title).c_str());
    shell.FrameCount = 0;
    shell.TitleShown = true;
}

// One frame, the capture's look at it and the swap. False ends the loop.
bool PlayFrame(TPlayerShell& shell, TFrameWatchdog& watchdog) {
    if (shell.Hooks.beforeFrame && !shell.Hooks.beforeFrame()) {
        return false;
    }
    ++shell.FrameCount;
    shell.TitleShown = false;
    BeginPicture(shell);
    RenderFrame(shell);
    ResolvePicture(shell);
    const bool capturing = !shell.Hooks.afterFrame || shell.Hooks.afterFrame();
    EndPicture(shell);
    SDL_GL_SwapWindow(shell.Window.Handle);
    watchdog.FrameFinished();
    HostTable().set_busy(nullptr); // the frame is shown: nothing is being drawn any more
    // Escape is read at the end of the frame: down now, or pressed (and maybe released) since
    // the last frame.
    return capturing && !shell.EscapePressed;
}

} // namespace

void RunMessageLoop(TPlayerShell& shell) {
    assert(shell.Demo != nullptr && "RunMessageLoop without a demo: create and connect it first");
    if (!OpenPlayerWindow(shell, shell.ScreenWidth, shell.ScreenHeight, 32)) {
        return;
    }
    TFrameWatchdog watchdog;
    bool done = false;
    while (!done) {
        SDL_Event event;
        // Once Escape is pressed the frame comes next: events arriving faster than they are
        // handled must not hold the end of the run back.
        if (!shell.EscapePressed && SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                done = true;
            } else {
                PlayerWindowProc(shell, event);
            }
        } else {
            PollEditSession(shell);
            done = !PlayFrame(shell, watchdog);
        }
    }
    // What the drivers loaded while the demo ran stays loaded, so that the leak checker of a
    // sanitizer build can still name it once the window and its libraries are gone.
    KeepLoadedLibrariesForLeakReports();
    DestroyPlayerWindow(shell.Window, shell.Window.Switched);
}

void RenderFrame(TPlayerShell& shell) {
    if (shell.Demo == nullptr) {
        return;
    }
    if (shell.Edit != nullptr) {
        RenderEditFrame(shell);
    } else if (shell.Playback.RunFrame(*shell.Demo) == TFrameResult::Quit) {
        PostQuit(); // the frame still completes; the loop takes the quit next
    }
    glFlush();
}

void PlayerWindowProc(TPlayerShell& shell, const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // An offscreen picture keeps its size; it is shown scaled to the window's.
            if (shell.Window.Picture.Framebuffer == 0) {
                ResizeViewport(event.window.data1, event.window.data2);
            }
        } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            CloseDemo(shell);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint8_t key = VirtualKeyFromSdl(event.key.keysym.sym);
        const bool down = event.type == SDL_KEYDOWN;
        if (key != 0) {
            shell.Keys[key] = down ? 1 : 0;
        }
        if (key == kEscapeKey && down) {
            shell.EscapePressed = true;
        }
        if (down && shell.Edit != nullptr) {
            HandleEditKey(shell, event.key);
        }
        break;
    }
    default:
        if (event.type == shell.Window.TimerEventType && shell.Window.TimerEventType != 0 &&
            event.user.code == kTitleTimerId) {
            RefreshTitle(shell);
        }
        break;
    }
}
