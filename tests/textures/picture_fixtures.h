// Small BMP, TGA, JPEG and PNG files built in code, for the texture reader tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace picture_fixtures {

struct Rgba {
    uint8_t r, g, b, a = 255;
};
// The colour of pixel (x, y), y counted from the top.
using PixelFn = std::function<Rgba(int x, int y)>;

// A picture whose every pixel differs from its neighbours.
Rgba Pattern(int x, int y);

// `width` x `height` pixels as our decoders return them: rows bottom-up, 3 or 4 bytes a pixel.
std::vector<uint8_t> ExpectedPixels(int width, int height, int channels, const PixelFn& fn);

struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0; // negative: rows stored top-down
    uint16_t bitsPerPixel = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    uint32_t coloursUsed = 0;
    uint32_t imageSize = 0;
    std::vector<uint32_t> masks{};  // written after the 40 bytes of the information header
    std::vector<uint8_t> palette{}; // raw colour-table bytes
    uint32_t gap = 0;               // unused bytes between colour table and pixels
    std::vector<uint8_t> pixels{};  // raw pixel rows as stored
};
std::string MakeBmp(const BmpLayout& layout);

// Stored rows (padded to 4 bytes) of a 24-bit or 32-bit (blue, green, red, alpha) picture, in
// file order: bottom-up unless `topDown`.
std::vector<uint8_t> TrueColourRows(int width, int height, int bitsPerPixel, bool topDown,
                                    const PixelFn& fn);

struct TgaLayout {
    std::string id{};
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    std::vector<uint8_t> data{}; // pixel data or packets, as stored
};
std::string MakeTga(const TgaLayout& layout);

// Stored pixels (blue, green, red[, alpha]) of a type 2 picture, bottom-up unless `topDown`.
std::vector<uint8_t> TgaPixels(int width, int height, int depth, bool topDown, const PixelFn& fn);

// A baseline JPEG of `components` 3 (RGB in, 4:4:4) or 1 (grey, from the red channel), quality
// 100; progressive when asked.
std::string MakeJpeg(int width, int height, int components, const PixelFn& fn,
                     bool progressive = false);

// `jpeg` with the size in its frame header (SOF0 or SOF2) replaced: a few hundred bytes that
// claim a picture of any size.
std::string ClaimJpegSize(std::string jpeg, uint16_t width, uint16_t height);

// A PNG of `channels` 3 (RGB) or 4 (RGBA), written by libpng.
std::string MakePng(int width, int height, int channels, const PixelFn& fn);

// `png` with the size in its header (IHDR) replaced, its checksum made again: a few hundred
// bytes that claim a picture of any size.
std::string ClaimPngSize(std::string png, uint32_t width, uint32_t height);

// A 24-bit run-length TGA of `width` x `height` whose packets (each 128 pixels of one colour)
// fill it: the most pixels per byte the format allows.
std::string RunLengthBomb(uint16_t width, uint16_t height);

inline std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace picture_fixtures
