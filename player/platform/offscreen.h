// Pictures rendered offscreen, into an OpenGL framebuffer object of any size the OpenGL in use
// can render. A capture draws every frame into one, so that its frames depend on neither the
// window nor the screen; play draws into one when the picture asked for (--size) is larger than
// the screen, and shows it scaled in the window.
//
// The framebuffer object functions are looked up at run time (OpenGL 3.0 or
// ARB_framebuffer_object); everything here needs the context current.
#pragma once

#include <SDL_opengl.h>

#include <cstdint>
#include <string>

// A colour buffer (8-bit RGBA) with the deepest depth buffer available and an 8-bit stencil
// buffer, as the window's pixel format asks, multisampled when Samples is above 0. A
// multisampled picture is drawn into Framebuffer and resolved into Resolved, a picture of one
// sample a pixel, which is what is read and shown. Empty (Framebuffer 0) until made.
struct TOffscreenPicture {
    GLuint Framebuffer = 0;
    GLuint Colour = 0;
    GLuint Depth = 0; // depth and stencil in one buffer, or depth alone where that is all
    GLuint Resolved = 0;
    GLuint ResolvedColour = 0;
    int32_t Samples = 0; // per pixel; 0: one, and no resolve
    int32_t Width = 0;   // pixels
    int32_t Height = 0;  // pixels
    // The framebuffer that holds the finished picture.
    GLuint ReadFramebuffer() const { return Samples > 0 ? Resolved : Framebuffer; }
};

// Makes a width x height picture with `samples` samples a pixel (0: no multisampling; more than
// the OpenGL in use can give: as many as it can). False, with nothing made and `error` saying
// why, when this OpenGL has no framebuffer objects, cannot render that size, or has not the
// memory for it. Leaves the window's framebuffer bound.
bool CreateOffscreenPicture(TOffscreenPicture& picture, int32_t width, int32_t height,
                            int32_t samples, std::string& error);
// Frees what CreateOffscreenPicture made; nothing when it is empty.
void DestroyOffscreenPicture(TOffscreenPicture& picture);

// Drawing and reading go to the picture until UnbindOffscreenPicture, which gives them back to
// the window's buffers.
void BindOffscreenPicture(const TOffscreenPicture& picture);
void UnbindOffscreenPicture();
// With the frame drawn: a multisampled picture is resolved, and drawing and reading go to the
// resolved one, so that what is read back (glReadPixels of GL_COLOR_ATTACHMENT0) is the frame.
// Nothing for a picture of one sample a pixel. The scissor test is left as it was.
void ResolveOffscreenPicture(const TOffscreenPicture& picture);

// Where a width x height picture goes in a window of windowWidth x windowHeight pixels: as
// large as fits with its aspect kept, centred. {x, y, width, height}, y from the bottom.
struct TPictureRect {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};
TPictureRect FitPicture(int32_t width, int32_t height, int32_t windowWidth, int32_t windowHeight);

// Draws the picture into the window's back buffer, scaled into FitPicture's rectangle with black
// bars around it. The clear colour and the scissor test the demo set are left as they were.
void ShowOffscreenPicture(const TOffscreenPicture& picture, int32_t windowWidth,
                          int32_t windowHeight);
