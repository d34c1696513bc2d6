// The player's window on SDL2: the window with its OpenGL context and display-mode switch, the
// 100-ms title timer, the demo's platform hooks, the initial GL state and the tear-down.
#pragma once

#include "player/platform/shell.h"

#include <cstdint>
#include <string>

// Connects the shell's demo to the platform: the millisecond tick counter, the audio output,
// the loading screen and its font (drawn only while the window's OpenGL context exists) and the
// clearing at the start of every frame.
void ConnectDemoToPlatform(TPlayerShell& shell);

// Opens the window and context, shows the first loading screen, then starts the demo (loads the
// project, starts music and clock: TDemo::Start), or in edit mode the edit session, which loads
// it. Every set-up failure is reported ("Error"
// box) after tearing down what existed; it then returns false.
bool OpenPlayerWindow(TPlayerShell& shell, int32_t width, int32_t height, int32_t bits);
// Releases what OpenPlayerWindow made; restores the display mode and the cursor when
// `fullScreen` says the mode was switched.
void DestroyPlayerWindow(TPlayerWindow& window, bool fullScreen);

// Runs on SDL's timer thread every title period with `eventType` pointing at
// TPlayerWindow::TimerEventType: posts one title-timer event, unless one is still waiting.
Uint32 PostTitleTimerEvent(Uint32 interval, void* eventType);

// Around every frame: BeginPicture sends drawing to the offscreen picture when there is one;
// ResolvePicture, with the frame drawn, resolves a multisampled picture into the one that is
// read back; EndPicture, with the frame read back, shows it in the window when the window can
// be seen, and gives drawing back to the window.
void BeginPicture(TPlayerShell& shell);
void ResolvePicture(TPlayerShell& shell);
void EndPicture(TPlayerShell& shell);

// SDL's message box with one OK button and no owner window: the error icon for the caption
// "Error", else a warning icon. False when SDL cannot show it (no display).
bool ShowSdlMessageBox(const std::string& text, const std::string& caption);

// Viewport and a 45-degree perspective for a client area; a height of 0 counts as 1.
void ResizeViewport(int32_t width, int32_t height);
// The initial OpenGL state, then cleared buffers.
void SetupGLState();
