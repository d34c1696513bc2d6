// The player's shell: the platform layer on SDL2 and OpenGL that runs the demo. Its whole state
// is one TPlayerShell, owned by main and handed to every shell function.
//
//   window.h        the window with its GL context and display-mode switch, the title timer,
//                   the platform hooks of the demo, tear-down
//   message_loop.h  the loop: events, frames, the title refresh
//   keys.h          SDL keys to Windows virtual-key codes
//   title.h         the window title's text
//   sdl_music.h     the audio output
//   edit_shell.h    edit mode on SDL: its keys, a GL context per loaded demo, the HUD's frame
//   hud.h           the HUD's drawing
//   offscreen.h     pictures rendered into a framebuffer object (captures, large --size)
//
// Everything runs on the one thread that calls RunMessageLoop; the title timer's thread only
// posts events.
#pragma once

#include "player/core/demo.h"
#include "player/core/edit_playback.h"
#include "player/core/edit_session.h"
#include "player/core/edit_sync.h"
#include "player/platform/loading_pace.h"
#include "player/platform/offscreen.h"
#include "player/platform/sdl_music.h"
#include "player/platform/text_font.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>

// Samples a pixel of the frames unless told otherwise.
constexpr int32_t kDefaultSamples = 4;

// The user-event code of the title timer's events.
constexpr Sint32 kTitleTimerId = 1;

// Optional calls around every frame of RunMessageLoop (a capture uses them).
struct FrameHooks {
    // Before a frame is rendered; false ends the loop without rendering it.
    std::function<bool()> beforeFrame;
    // After RenderFrame, before the buffer swap, with the frame in the framebuffer it was drawn
    // into (the offscreen picture when there is one); false ends the loop after the swap.
    std::function<bool()> afterFrame;
};

// The window and what belongs to it; empty until OpenPlayerWindow, empty again after
// DestroyPlayerWindow.
struct TPlayerWindow {
    bool VideoStarted = false; // SDL's video, timer and event subsystems are up
    bool Switched = false;     // set-up changed the display mode; tear-down restores it
    SDL_Window* Handle = nullptr;
    SDL_GLContext Context = nullptr;
    SDL_TimerID TitleTimer = 0;
    // The event type the title timer posts; written before the timer starts, then only read
    // (also by the timer's thread).
    Uint32 TimerEventType = 0;
    // Frames are rendered into this picture when it is made (TPlayerShell::Offscreen, or a
    // picture larger than the screen), else into the window's back buffer.
    TOffscreenPicture Picture;
    // The window can be seen (not SDL's offscreen driver): offscreen frames are shown in it.
    bool Visible = true;
};

// A GL context with the fonts made in it: display lists belong to the context they were made in.
struct TDrawingStage {
    SDL_GLContext Context = nullptr;
    TTextFont Font;
    TTextFont HudFont;
};

struct TPlayerShell {
    // What the run is asked to do (set by main before the loop).
    int32_t ScreenWidth = 800;  // pixels
    int32_t ScreenHeight = 600; // pixels
    bool FullScreen = true;     // ask for a full-screen display-mode switch
    // The size frames are rendered at, in pixels; the perspective's aspect follows it. Without
    // an offscreen picture it is the window's size.
    int32_t PictureWidth = 800;
    int32_t PictureHeight = 600;
    // Render every frame offscreen, whatever the window (a capture).
    bool Offscreen = false;
    // Multisampling of the frames: samples a pixel, 0 for none (--msaa). The window's, or the
    // offscreen picture's when frames are rendered offscreen.
    int32_t Samples = kDefaultSamples;
    // A window of ScreenWidth x ScreenHeight that does not fit on the screen is made to fit, and
    // the frames are rendered offscreen and shown scaled (play with --size).
    bool FitToScreen = false;
    // When the default video driver cannot start (no display), use SDL's offscreen driver
    // instead of failing. Off for normal play; a capture needs no screen.
    bool OffscreenFallback = false;
    FrameHooks Hooks;
    // Edit mode (--edit): OpenPlayerWindow starts an edit session instead of the plain start.
    bool EditMode = false;
    // How the demo's time runs: pause, seeks, loop, the clock it follows. With no option and no
    // edit key in use, its frame is the demo's own.
    TPlayback Playback;

    // Declared before the demo, which uses them until it is freed.
    TSdlMusicOutput Music;
    TTextFont Font;
    // How often the loading screen is drawn during a load (loading_pace.h).
    TLoadingScreenPace LoadingPace;
    TPlayerWindow Window;
    // Edit mode's HUD font, made in the current context when first drawn.
    TTextFont HudFont;
    // Edit mode: the context of a demo that loads beside the one in use, or the one in use
    // while the other is current (edit_shell.h); empty between loads.
    TDrawingStage ParkedStage;
    // The edit session; null in normal play. Declared before the demo: the copies of the
    // plug-in libraries it keeps outlive the demo that loaded them.
    std::unique_ptr<TEditSession> Edit;
    // Edit mode's sync editor: where it is, and the link to it (null in normal play).
    TEditorAddress EditorAddress;
    std::unique_ptr<TEditSync> Sync;

    // 1 while the key with that Windows virtual-key code is down.
    uint8_t Keys[256] = {};
    // Set by a key-down of Escape, never cleared: the run ends after the next frame. A press
    // and its release can both arrive between two frames; a quick tap must never be lost.
    bool EscapePressed = false;
    // Frames rendered since the last title refresh.
    int32_t FrameCount = 0;
    // Frames per second of the last title period, for the HUD.
    int32_t FrameRate = 0;
    // The title was refreshed and no frame has been rendered since: a further refresh waits for
    // a frame, so that title refreshes can never starve the frames.
    bool TitleShown = false;

    // The one demo of the run. Freed only by a close request, while the GL context is current;
    // when the run ends by Escape or an Exit command it lives on past the tear-down, to the end
    // of main, so plug-ins are never called after their context has gone.
    std::unique_ptr<TDemo> Demo;
};
