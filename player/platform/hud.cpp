/*
 * Draws the text panel and the audio meter as flat shapes in overlay pixels. Both functions follow
 * the same order: save the GL attributes, switch off what would disturb flat drawing, enter the
 * overlay, draw, then undo these in reverse. The panel is sized from the lines before any text is
 * printed, because the text has to land on top of it.
 */
#include "player/platform/hud.h"

#include "player/core/host_services.h"
#include "player/platform/loading_screen.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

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
    // A plug-in that left line or point mode on would otherwise reduce the panel and bars to
    // outlines or dots.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    // The panel's alpha of 0.6 needs blending to let the frame show through.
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
    // Saves the enables, masks, colour and matrix mode, but not the matrices; BeginOverlay pushes
    // those itself.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    PlainDrawingState();
    BeginOverlay();

    size_t longest = 0;
    for (const THudLine& line : lines) {
        longest = std::max(longest, line.Text.size());
    }
    // A longest line of 20 bytes gives 20 * 7 + 16 = 156 pixels; from 111 bytes on the width is
    // held at 792.
    const int32_t width =
        std::min<int32_t>(kOverlayWidth - kHudMargin,
                          static_cast<int32_t>(longest) * kCharacterWidth + 2 * kHudMargin);
    const int32_t height = static_cast<int32_t>(lines.size()) * kHudLineHeight + kHudMargin;
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    DrawRect(kHudMargin / 2, kHudMargin / 2, width, height);

    // Text is placed by its baseline: the first is at 4 + 14 = 18, the next at 32. With three
    // lines the panel spans y 4 to 54 and the last baseline is 46.
    int32_t baseLine = kHudMargin / 2 + kHudLineHeight;
    for (const THudLine& line : lines) {
        ToneColour(line.Tone);
        PrintAt(font, line.Text.c_str(), static_cast<float>(kHudMargin),
                static_cast<float>(baseLine));
        baseLine += kHudLineHeight;
    }

    // Must come before glPopAttrib, which then puts back the matrix mode that this call changes.
    EndOverlay();
    glPopAttrib();
}

void DrawHudAudio(double timeMs) {
    // The analyser's 512 values (0 to 11 kHz) as 64 bars, and the loudness under them.
    const QuorinHost& host = HostTable();
    float values[512];
    // Leaves before any GL state is pushed, so this return has nothing to undo.
    if (host.audio_spectrum(timeMs, QUORIN_SPECTRUM_ANALYSER, values, 512) != 512) {
        return;
    }
    float rms = 0;
    float peak = 0;
    host.audio_level(timeMs, &rms, &peak);
    constexpr int32_t kBars = 64;
    constexpr int32_t kBarWidth = 3;
    constexpr int32_t kHeight = 40;
    constexpr int32_t kWidth = kBars * kBarWidth;
    constexpr int32_t kLeft = kOverlayWidth - kHudMargin - kWidth;
    constexpr int32_t kTop = kHudMargin;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    PlainDrawingState();
    BeginOverlay();
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    DrawRect(kLeft - 4, kTop - 4, kWidth + 8, kHeight + 18);
    glColor4f(0.3f, 0.8f, 1.0f, 1.0f);
    for (int32_t bar = 0; bar < kBars; ++bar) {
        float loudest = 0;
        for (int32_t i = 0; i < 512 / kBars; ++i) {
            // Each bar takes the largest of 8 neighbouring values (bar 1 covers 8 to 15), so a
            // narrow peak is not averaged away.
            loudest = std::max(loudest, values[bar * (512 / kBars) + i]);
        }
        // Bars grow upwards from y 48: a value of 0.5 gives 20 pixels, drawn from y 28.
        const int32_t height = static_cast<int32_t>(loudest * kHeight + 0.5f);
        DrawRect(kLeft + bar * kBarWidth, kTop + kHeight - height, kBarWidth - 1, height);
    }
    // Root mean square in green, the peak as a white mark.
    glColor4f(0.3f, 1.0f, 0.4f, 1.0f);
    DrawRect(kLeft, kTop + kHeight + 4, static_cast<int32_t>(rms * kWidth + 0.5f), 6);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The mark is 2 pixels wide, so its offset stops at 190: a peak of 1 ends exactly at the
    // meter's right edge, x 792.
    DrawRect(kLeft + std::min(kWidth - 2, static_cast<int32_t>(peak * kWidth)), kTop + kHeight + 3,
             2, 8);
    EndOverlay();
    glPopAttrib();
}
