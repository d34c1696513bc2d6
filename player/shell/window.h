// The player's window layer on SDL2: the window with its OpenGL context and display-mode
// switch, the event and frame loop, the per-frame function, event handling (resize, close,
// keys, the 100-ms title timer) and the tear-down.
//
// Everything runs on the one thread that calls RunMessageLoop. SDL events stand in for the
// window messages of the original Windows player; keys reach `Keys` as Windows virtual-key codes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

class TDemo;

// The one demo of the run. Created at program entry; freed only by a close request (which
// clears this pointer). When the run ends by Escape or an Exit command the demo lives on to the
// end of the process, so plug-ins are never called after their context has gone.
extern TDemo* Demo;

extern int32_t ScreenWidth;  // pixels
extern int32_t ScreenHeight; // pixels
extern bool FullScreen;      // ask for a full-screen display-mode switch
// 1 while the key with that Windows virtual-key code is down. Only entry 27 (Escape) is read.
extern uint8_t Keys[256];
// Frames rendered since the last title refresh.
extern int32_t FrameCount;
// When the default video driver cannot start (no display), use SDL's offscreen driver instead
// of failing. Off for normal play; a capture needs no screen.
extern bool OffscreenFallback;

// Optional calls around every frame of RunMessageLoop (a capture uses them).
struct FrameHooks {
    // Before a frame is rendered; false ends the loop without rendering it.
    std::function<bool()> beforeFrame;
    // After RenderFrame, before the buffer swap, with the frame in the back buffer; false ends
    // the loop after the swap.
    std::function<bool()> afterFrame;
};

// Windows virtual-key code for an SDL key, or 0 for keys without one.
uint8_t VirtualKeyFromSdl(SDL_Keycode key);

// Connects `demo` to the platform: the millisecond tick counter, the loading screen (drawn only
// while the window's OpenGL context exists) and the loading screen's font.
void ConnectDemoToPlatform(TDemo& demo);

// Opens the window and context, shows the first loading screen, loads the project and starts
// music and clock. Every failure is reported ("Error" box) after tearing down what existed;
// it then returns false.
bool OpenPlayerWindow(int32_t width, int32_t height, int32_t bits);
// Releases what OpenPlayerWindow made; restores the display mode and the cursor when
// `fullScreen` says the mode was switched.
void DestroyPlayerWindow(bool fullScreen);
// Opens the window, runs events and frames until a quit request or Escape, tears down.
void RunMessageLoop(const FrameHooks& hooks = {});
// One frame without the buffer swap: clock, position, time to the plug-ins, clear, layers.
void RenderFrame();
// Viewport and a 45-degree perspective for a client area; a height of 0 counts as 1.
void ResizeViewport(int32_t width, int32_t height);
// The initial OpenGL state, then cleared buffers.
void SetupGLState();
// Handles one event taken from the queue (the window procedure).
void PlayerWindowProc(const SDL_Event& event);
// Frames per second from the frames of one 100-ms title period, rounded to the nearest.
int32_t FrameRate(int32_t frames);
// The window title for the current demo with `rate` frames per second.
std::string TitleText(const TDemo& demo, int32_t rate);
