// The loading screen's bitmap font: a 12-pixel bold "Arial" (on Linux its metric twin, found
// through fontconfig) turned into 120 glBitmap display lists, one per character code 0-119.
// Edit mode's on-screen display uses the same font with all 256 codes (Latin-1), since the
// loading screen's 120 stop before "x", "y" and "z".
//
// Needs a current OpenGL context; nothing here knows the window system.
#pragma once

#include <cstdint>
#include <string>

// The glyphs of the loading screen's font: codes 0 to 119.
inline constexpr int32_t kLoadingScreenGlyphs = 120;

// A font made by CreateTextFont. Its lists belong to the GL context that was current then.
struct TTextFont {
    // First of the display lists holding the glyphs; 0 until CreateTextFont has run.
    uint32_t FontListBase = 0;
    // How many lists, one per character code from 0.
    int32_t GlyphCount = kLoadingScreenGlyphs;
};

// Builds `glyphCount` glyph lists (codes 0 to glyphCount - 1, at most 256) for `face` (12 pixels
// to the em, bold, monochrome) into `font`. Lists made by an earlier call are released first. When
// no font can be found the lists stay empty and text draws nothing (one diagnostic line says why).
void CreateTextFont(TTextFont& font, const std::string& face,
                    int32_t glyphCount = kLoadingScreenGlyphs);

// Draws `text` in `font` with its base line starting at (x, y) in the current projection: the
// raster position is set there, then one glyph list runs per byte. Bytes past the font's glyphs
// (120 and above in the loading screen's) draw nothing. A null text, or a font not made yet, only
// moves the raster position.
void PrintAt(const TTextFont& font, const char* text, float x, float y);
