// The player's loop: every waiting SDL event is handled before a frame is rendered; a frame is
// rendered only when none waits. No pacing, no swap interval.
#pragma once

#include "player/platform/shell.h"

// Opens the window (OpenPlayerWindow, which starts the demo), runs events and frames until a
// quit request or Escape, tears down. In edit mode the watched files are looked at between
// frames. Needs shell.Demo, created and connected
// (ConnectDemoToPlatform).
void RunMessageLoop(TPlayerShell& shell);
// One frame without the buffer swap: the demo's frame under the playback (TPlayback::RunFrame:
// clock, position, time to the plug-ins, clear, layers), then glFlush. An Exit of the demo posts
// a quit request, which the loop takes after this frame; in edit mode it pauses instead, and the
// HUD is drawn last. Does nothing once a close request has freed the demo.
void RenderFrame(TPlayerShell& shell);
// Handles one event taken from the queue: resize, close, keys (and edit mode's), the title timer.
void PlayerWindowProc(TPlayerShell& shell, const SDL_Event& event);
