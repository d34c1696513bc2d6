/*
 * Draws a loading picture, a text and a progress bar, in a fixed 800 x 600 space laid over
 * whatever OpenGL state is current. DrawLoadingScreenPicture clears the window, paints the
 * background across all of it, and only then narrows the viewport to a centred area for the text
 * and the nested rectangles of the bar. BeginOverlay and EndOverlay must be paired, since they
 * push and pop both matrix stacks around the drawing.
 */
#include "player/shell/loading_screen.h"

#include "player/shell/text_font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kOverlayWidth = 800;
constexpr int32_t kOverlayHeight = 600;
// The trough's inner width, from x 245 to 555: what a full bar covers.
constexpr int32_t kBarFullWidth = 310;

void BackgroundColour() {
    glColor3f(0.0635f, 0.1796f, 0.2226f);
}

} // namespace

// The bottom and top given to glOrtho are swapped, so y = 0 is the upper edge and y grows
// downwards.
void BeginOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kOverlayWidth, kOverlayHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void EndOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void DrawRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(x, y);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(x + width, y);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(x + width, y + height);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(x, y + height);
    glEnd();
}

// A progress of 50 gives 155 pixels; 5 gives 15.5 and so 16, while 15 gives 46.5 and so 46.
int32_t LoadingBarWidth(int32_t progress) {
    // 310 * progress / 100, exact in double; nearbyint rounds halves to even.
    return static_cast<int32_t>(
        std::nearbyint(static_cast<double>(progress) * kBarFullWidth / 100.0));
}

void DrawLoadingScreenPicture(int32_t progress, const TTextFont& font,
                              const std::function<void()>& present, int32_t windowWidth,
                              int32_t windowHeight) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool window = windowWidth > 0 && windowHeight > 0;
    if (window) {
        glViewport(0, 0, windowWidth, windowHeight);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    glDepthMask(GL_FALSE);
    BeginOverlay();

    // The background takes whatever blending, lighting and texturing a plug-in left on.
    BackgroundColour();
    DrawRect(0, 0, kOverlayWidth, kOverlayHeight);
    if (window) {
        // The 1.0 lets the picture shrink but not grow: a 400 x 600 window gives 0.5 and a 400 x
        // 300 area at (0, 150), a 1920 x 1080 one keeps 800 x 600 at (560, 240).
        const double scale = std::min({1.0, static_cast<double>(windowWidth) / kOverlayWidth,
                                       static_cast<double>(windowHeight) / kOverlayHeight});
        const auto width = static_cast<int32_t>(std::lround(kOverlayWidth * scale));
        const auto height = static_cast<int32_t>(std::lround(kOverlayHeight * scale));
        glViewport((windowWidth - width) / 2, (windowHeight - height) / 2, width, height);
    }

    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    PrintAt(font, "Loading...", 241.0f, 330.0f);

    glColor3f(1.0f, 1.0f, 1.0f);
    DrawRect(241, 284, 318, 32); // frame
    glColor3f(0.0f, 0.0f, 0.0f);
    DrawRect(243, 286, 314, 28); // trough
    BackgroundColour();
    DrawRect(245, 288, LoadingBarWidth(progress), 24); // bar

    glColor3f(1.0f, 1.0f, 1.0f);
    glDepthMask(GL_TRUE);
    EndOverlay();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glFlush();
    if (present) {
        present();
    }
}
