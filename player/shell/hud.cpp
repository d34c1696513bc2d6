/*
 * Draws the HUD's panel and text over whatever the demo left in the GL context. DrawHud saves the
 * attributes, sets a plain drawing state and enters overlay coordinates, then undoes this in
 * reverse. The panel's size follows from the number of lines and the longest one.
 */
#include "player/shell/hud.h"

#include "player/shell/loading_screen.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// Has to match the width BeginOverlay projects, or the cap on the panel would be off.
constexpr int32_t kOverlayWidth = 800;
// A rough width of one character of the 12-pixel bold font, for the panel's size.
constexpr int32_t kCharacterWidth = 7;

void ToneColour(THudTone tone) {
    switch (tone) {
    case THudTone::Plain:
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        break;
    case THudTone::Quiet:
        glColor4f(0.7f, 0.7f, 0.7f, 1.0f);
        break;
    case THudTone::Warning:
        glColor4f(1.0f, 0.85f, 0.2f, 1.0f);
        break;
    }
}

// The state a plug-in may have left that would hide, tint or move flat text.
void PlainDrawingState() {
    for (const GLenum capability :
         {GL_LIGHTING, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
          GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
          GL_COLOR_LOGIC_OP, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3,
          GL_CLIP_PLANE4, GL_CLIP_PLANE5}) {
        glDisable(capability);
    }
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace

void DrawHud(const std::vector<THudLine>& lines, TTextFont& font) {
    if (lines.empty()) {
        return;
    }
    if (font.FontListBase == 0) {
        CreateTextFont(font, "Arial", 256);
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    PlainDrawingState();
    BeginOverlay();

    size_t longest = 0;
    for (const THudLine& line : lines) {
        longest = std::max(longest, line.Text.size());
    }
    // A longest line of 20 characters gives 20 * 7 + 16 = 156; the cap is 792, which from x 4 ends
    // at 796.
    const int32_t width =
        std::min<int32_t>(kOverlayWidth - kHudMargin,
                          static_cast<int32_t>(longest) * kCharacterWidth + 2 * kHudMargin);
    const int32_t height = static_cast<int32_t>(lines.size()) * kHudLineHeight + kHudMargin;
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    DrawRect(kHudMargin / 2, kHudMargin / 2, width, height);

    // Three lines make a panel from y 4 to 54, with base lines at 18, 32 and 46.
    int32_t baseLine = kHudMargin / 2 + kHudLineHeight;
    for (const THudLine& line : lines) {
        ToneColour(line.Tone);
        PrintAt(font, line.Text.c_str(), static_cast<float>(kHudMargin),
                static_cast<float>(baseLine));
        baseLine += kHudLineHeight;
    }

    // The matrices are not part of the saved attributes, so they are popped separately. EndOverlay
    // leaves the model-view mode set, and glPopAttrib after it brings back the demo's matrix mode.
    EndOverlay();
    glPopAttrib();
}
