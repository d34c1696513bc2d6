// Pictures to OpenGL textures for the model plug-in.
#pragma once

#include "texture_decode.h"

#include <cstdint>
#include <string>

// Loads a BMP, JPEG, PNG or TGA picture, chosen by the last four characters of `name` (".BMP",
// ".JPG", ".PNG", ".TGA" in any case), into a new mipmapped texture. On success writes the texture
// name to `texture` and returns true. On failure returns false, leaves `texture` as it was, creates
// no texture, and (except for an unrecognised extension) shows a message box.
// `fromResource` reads the picture from the plug-in's resource store instead of a file.
bool LoadTextureFile(const std::string& name, uint32_t& texture, bool fromResource);

// Creates a texture from `pixels` (width * height pixels, rows bottom-up, tightly packed) in
// `format` GL_RGB or GL_RGBA, with GL_MODULATE, linear filters and a full mipmap chain, and
// leaves it bound to GL_TEXTURE_2D. GL_UNPACK_ALIGNMENT is 1 during the upload and restored
// afterwards. Returns the texture name, or 0 (and no texture) when GLU refuses the upload.
// Needs a current GL context.
uint32_t MakeTexture(uint16_t width, uint16_t height, unsigned format, const uint8_t* pixels);
uint32_t MakeTexture(const TPicture& picture);
