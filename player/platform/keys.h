// SDL key codes to the Windows virtual-key codes that the key table (TPlayerShell::Keys) is
// indexed by: Escape 27, letters 65-90, digits 48-57, F1-F12 112-123, arrows 37-40, ...
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

// The virtual-key code of Escape, the one key the player reads.
constexpr uint8_t kEscapeKey = 27;

// Windows virtual-key code for an SDL key, or 0 for keys without one.
uint8_t VirtualKeyFromSdl(SDL_Keycode key);
