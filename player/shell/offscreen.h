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

// A colour buffer (8-bit RGBA) with the deepest depth buffer available and no stencil, as the
// window's pixel format asks. Empty (Framebuffer 0) until made.
struct TOffscreenPicture {
    GLuint Framebuffer = 0;
    GLuint Colour = 0;
    GLuint Depth = 0;
    int32_t Width = 0;  // pixels
    int32_t Height = 0; // pixels
};

// Makes a width x height picture. False, with nothing made and `error` saying why, when this
// OpenGL has no framebuffer objects, cannot render that size, or has not the memory for it.
// Leaves the window's framebuffer bound.
bool CreateOffscreenPicture(TOffscreenPicture& picture, int32_t width, int32_t height,
                            std::string& error);
// Frees what CreateOffscreenPicture made; nothing when it is empty.
void DestroyOffscreenPicture(TOffscreenPicture& picture);

// Drawing and reading go to the picture until UnbindOffscreenPicture, which gives them back to
// the window's buffers.
void BindOffscreenPicture(const TOffscreenPicture& picture);
void UnbindOffscreenPicture();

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
