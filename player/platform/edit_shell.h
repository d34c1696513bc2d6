// Edit mode on SDL and OpenGL: the edit keys, a GL context for every demo that loads (the
// stage hooks of player/core/edit_session.h), and the edit frame with its HUD.
#pragma once

#include "player/platform/shell.h"

#include <optional>
#include <string>

// The edit action of a key, if it has one: Space, the arrows, Home, ",", ".", I, O, L, R, H.
std::optional<TEditKey> EditKeyFromSdl(SDL_Keycode key);

// Starts the edit session once the window and its context exist, and loads the demo (its
// first load). Never fails: a demo that does not load waits for the next save.
void StartEditSession(TPlayerShell& shell, const std::string& deviceContext);
// A key-down in edit mode: its action, if it has one. A held key repeats the seeks and frame
// steps; the other keys act once per press.
void HandleEditKey(TPlayerShell& shell, const SDL_KeyboardEvent& key);
// Between frames: the watched files (edit_session.h).
void PollEditSession(TPlayerShell& shell);
// One frame in edit mode: the demo's frame under the playback (an Exit pauses), then the HUD.
void RenderEditFrame(TPlayerShell& shell);
