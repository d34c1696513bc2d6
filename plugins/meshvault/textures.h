// Pictures to OpenGL textures for the model plug-in.
#pragma once

#include <cstdint>
#include <string>

// Loads a BMP, JPEG or TGA picture, chosen by the last four characters of `name` (".BMP",
// ".JPG", ".TGA" in any case), into a new mipmapped texture. On success writes the texture name
// to `texture` and returns true. On failure returns false, leaves `texture` as it was, creates
// no texture, and (except for an unrecognised extension) shows a message box.
// `fromResource` reads the picture from the plug-in's resource store instead of a file.
bool LoadTextureFile(const std::string& name, uint32_t& texture, bool fromResource);
