// PNG encoding of captured frames, tuned for speed: every row is filtered with the same cheap
// filter (UP: the difference to the row above) and compressed at zlib's fastest level. An
// adaptive filter search and a higher level make files only a few per cent smaller, at more
// than twice the time, and a capture writes thousands of frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes an 8-bit RGB picture of width x height pixels into `png` (replacing what it held).
// `rgb` holds height rows of width * 3 bytes with no padding; with `bottomUp` the first row is
// the bottom one (OpenGL's order), else the top one. False, with `error` set, only when libpng
// fails (no memory, a size PNG cannot hold).
bool EncodePng(const uint8_t* rgb, int32_t width, int32_t height, bool bottomUp,
               std::vector<uint8_t>& png, std::string& error);
