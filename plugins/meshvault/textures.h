// Pictures to OpenGL textures for the model plug-in: the upload. Textures are loaded through the
// texture library (texture_library.h), which reads the picture (ReadPicture) and makes the
// texture here.
#pragma once

#include "texture_decode.h"

#include <cstdint>
#include <string>

// Creates a texture from `pixels` (width * height pixels, rows bottom-up, tightly packed) in
// `format` GL_RGB or GL_RGBA, with GL_MODULATE, linear filters and a full mipmap chain, and
// leaves it bound to GL_TEXTURE_2D. GL_UNPACK_ALIGNMENT is 1 during the upload and restored
// afterwards. Returns the texture name, or 0 (and no texture) when GLU refuses the upload.
// Needs a current GL context.
uint32_t MakeTexture(uint16_t width, uint16_t height, unsigned format, const uint8_t* pixels);
uint32_t MakeTexture(const TPicture& picture);
