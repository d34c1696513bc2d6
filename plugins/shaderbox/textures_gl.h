// The textures shaders read: pictures from the demo's files, pictures made here (Bonzomatic's
// noise and checker), the soundtrack's spectrum and waveform, and render buffers. Needs the
// player's context current; every function leaves the texture bindings it changes as they were
// only inside a TSavedState (gl_program.h) or at load.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shaderbox {

struct TTexture {
    GLuint name = 0;
    int width = 0;
    int height = 0;
    GLuint framebuffer = 0; // for a copy of the picture into it; 0 until one is made
};

// A picture file of the demo (BMP, JPEG, TGA or PNG; `file` as a project writes it), mipmapped
// and repeating, rows from the bottom as shaders expect. False with `problem` saying why.
bool LoadPictureTexture(const std::string& file, TTexture& texture, std::string& problem);

// Decodes a PNG file's bytes to RGBA rows from the bottom up. False with `problem` set.
bool DecodePng(const std::vector<uint8_t>& bytes, int& width, int& height,
               std::vector<uint8_t>& rgba, std::string& problem);

// 256 x 256 pictures made in code: random RGBA bytes (the same on every run), and a checker of
// 8 x 8 squares in two greys.
const TTexture& NoiseTexture();
const TTexture& CheckerTexture();
void NoisePixels(std::vector<uint8_t>& rgba);
void CheckerPixels(std::vector<uint8_t>& rgba);

// A one-channel float texture of width x height, linear and clamped (1D when height is 0),
// replaced by `values` (width x max(height, 1) floats). It reads as grey: the value in red,
// green and blue, alpha 1.
void UploadFloats(TTexture& texture, int width, int height, const float* values);

// A render target: two RGBA float textures (16 or 32 bits a channel) with a framebuffer each.
// Drawing goes to the back one; Swap makes it the front one, which readers see.
struct TRenderBuffer {
    std::string name;
    int askedWidth = 0; // 0: the picture's size
    int askedHeight = 0;
    int bits = 16;
    int width = 0;
    int height = 0;
    GLuint textures[2] = {0, 0};
    GLuint framebuffers[2] = {0, 0};
    int front = 0;
    GLuint Front() const { return textures[front]; }
    GLuint BackFramebuffer() const { return framebuffers[1 - front]; }
    void Swap() { front = 1 - front; }
};
// Makes or remakes the buffer's textures for width x height; the contents become transparent
// black. False with `problem` when the framebuffer cannot be made.
bool SizeRenderBuffer(TRenderBuffer& buffer, int width, int height, std::string& problem);
void ClearRenderBuffer(TRenderBuffer& buffer);
void DestroyRenderBuffer(TRenderBuffer& buffer);
// Deletes a texture and its copy framebuffer, leaving it empty; and the noise and checker
// textures every shader shares.
void DestroyTexture(TTexture& texture);
void DestroySharedTextures();

// The colour of framebuffer `framebuffer` (0: the window's, read from `windowBuffer`) copied
// into `texture`, made or remade at width x height (RGBA 8 bits, linear, clamped). A
// multisampled picture is resolved on the way.
void CopyFramebuffer(GLuint framebuffer, GLenum windowBuffer, int width, int height,
                     TTexture& texture);
// Transparent black at width x height.
void ClearTexture(TTexture& texture, int width, int height);

} // namespace shaderbox
