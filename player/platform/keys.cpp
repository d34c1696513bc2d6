/*
 * Translates a key code in two stages: runs that are consecutive on both sides are shifted by an
 * offset, and the remaining keys go through a switch.
 */
#include "player/platform/keys.h"

uint8_t VirtualKeyFromSdl(SDL_Keycode key) {
    // SDL names letter keys by their lower-case character, the result is the upper-case one:
    // SDLK_c gives 67, 'C'.
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<uint8_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<uint8_t>('0' + (key - SDLK_0));
    }
    // F5 gives 112 + 4 = 116.
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<uint8_t>(112 + (key - SDLK_F1));
    }
    // Keypad 0 is not in this run: SDL places it after keypad 9, while its virtual key, 96, comes
    // before that of keypad 1. The switch handles it.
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
    // Left and right modifiers share one code, so a caller cannot tell the sides apart.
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
        return kEscapeKey;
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
