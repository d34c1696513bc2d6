// The loading screen: a dark teal background, "Loading..." in white, and a progress bar in a
// white frame, laid out on an 800 x 600 overlay (centred in a larger window, scaled down in a
// smaller one).
//
// Overlay coordinates: x from 0 at the left to 800, y from 0 at the top to 600.
// Needs a current OpenGL context; the caller decides when one exists.
#pragma once

#include <cstdint>
#include <functional>

struct TTextFont;

// Overlay projection on: pushes the projection and modelview matrices and sets both for the
// 800 x 600 overlay. EndOverlay pops them and leaves the modelview matrix selected.
void BeginOverlay();
void EndOverlay();

// One filled quad with its top-left corner at (x, y), in overlay coordinates, with texture
// coordinates running from (0, 1) at the top left to (1, 0) at the bottom right.
void DrawRect(int32_t x, int32_t y, int32_t width, int32_t height);

// Width in pixels of the loading bar for `progress` percent: 100 % fills the trough's inner
// 310 pixels, rounded to the nearest pixel with halves to even.
int32_t LoadingBarWidth(int32_t progress);

// How the background is drawn. A quad over the whole window takes whatever blending, lighting,
// texturing and other state a plug-in left on. When none of that can change a pixel of it,
// clearing to its colour gives the same pixels for a fraction of the work (a software renderer
// shades every pixel of the quad); Fastest then clears, Quad always draws the quad.
enum class TBackgroundFill { Fastest, Quad };

// True when a quad drawn in the current state over the whole of the current viewport, at depth
// 0 through the overlay projection, gives each pixel it covers the current colour exactly, as a
// clear to that colour after clearing the depth buffer does: no shader program, lighting,
// texturing, colour sum, fog, blending, logic operation, culling, stipple, smoothing, clip plane,
// polygon offset, alpha or stencil test, non-fill polygon mode, multisampling, sRGB conversion,
// feedback or selection, framebuffer object or active query; a depth test the quad passes.
bool QuadFillEqualsClear();

// Clears the buffers and draws one loading screen showing `progress` percent, its text in
// `font`, flushes, then calls `present` to show the picture (a buffer swap). Leaves the current
// colour white.
//
// With a window size (pixels), the background fills the whole window and the rest keeps its
// 800 x 600 layout, centred (scaled down in a smaller window); the viewport is put back as it
// was. Without one (0 x 0) the overlay fills the current viewport, and the background is always
// the quad.
void DrawLoadingScreenPicture(int32_t progress, const TTextFont& font,
                              const std::function<void()>& present, int32_t windowWidth = 0,
                              int32_t windowHeight = 0,
                              TBackgroundFill fill = TBackgroundFill::Fastest);
