// Edit mode's on-screen display, drawn over the finished frame: the lines of HudLines
// (player/core/edit_hud.h) in white, grey and yellow on a dark translucent panel at the top
// left of the 800 x 600 overlay.
//
// Needs a current OpenGL context. Every GL setting it touches is restored, so the demo's next
// frame finds the state its plug-ins left.
#pragma once

#include "player/core/edit_hud.h"
#include "player/platform/text_font.h"

#include <vector>

// Line spacing and left margin of the HUD, in overlay pixels.
inline constexpr int32_t kHudLineHeight = 14;
inline constexpr int32_t kHudMargin = 8;

// Draws `lines` in `font`, which is made first (all 256 codes) when it has no glyphs yet.
void DrawHud(const std::vector<THudLine>& lines, TTextFont& font);

// Draws the soundtrack at `timeMs` of the demo at the top right of the overlay: its spectrum
// (the analyser's 512 values, 0 to 11 kHz, as 64 bars) and its loudness (root mean square as a
// bar, the peak as a mark). Nothing without a soundtrack.
void DrawHudAudio(double timeMs);
