// TGA decoding: true-colour pictures, uncompressed or run-length.

#include "common/byte_reader.h"
#include "texture_decode.h"

#include <algorithm>

namespace {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kUncompressed = 2;
constexpr uint8_t kRunLength = 10;
constexpr uint8_t kTopOrigin = 0x20; // image descriptor bit 5: the first stored row is the top

// Expands run-length packets into `dst` (pixelCount pixels of `bpp` bytes). Packets may cross
// row ends; one that would write past the last pixel, or that the data cuts short, fails.
TTgaResult ExpandPackets(TByteReader& in, uint8_t* dst, uint64_t pixelCount, int bpp) {
    uint64_t written = 0;
    while (written < pixelCount) {
        const uint8_t* header = in.Take(1);
        if (header == nullptr) {
            return TTgaResult::ShortData;
        }
        const uint64_t count = (*header & 0x7F) + 1u;
        if (count > pixelCount - written) {
            return TTgaResult::RunOverflow;
        }
        if (*header & 0x80) {
            const uint8_t* pixel = in.Take(static_cast<uint64_t>(bpp));
            if (pixel == nullptr) {
                return TTgaResult::ShortData;
            }
            for (uint64_t i = 0; i < count; ++i) {
                CopyPixelSwapped(dst + (written + i) * bpp, pixel, bpp);
            }
        } else {
            const uint8_t* raw = in.Take(count * bpp);
            if (raw == nullptr) {
                return TTgaResult::ShortData;
            }
            for (uint64_t i = 0; i < count; ++i) {
                CopyPixelSwapped(dst + (written + i) * bpp, raw + i * bpp, bpp);
            }
        }
        written += count;
    }
    return TTgaResult::Ok;
}

} // namespace

TTgaResult DecodeTga(const uint8_t* data, size_t size, TPicture& out, TPixelBudget* budget) {
    TByteReader in(data, size);
    const uint8_t idLength = in.U8();
    const uint8_t colourMapType = in.U8();
    const uint8_t imageType = in.U8();
    in.Skip(9); // colour-map fields, origin
    const uint16_t width = in.U16();
    const uint16_t height = in.U16();
    const uint8_t depth = in.U8();
    const uint8_t descriptor = in.U8();
    if (in.RanShort()) {
        return TTgaResult::ShortHeader;
    }
    // The order of these tests decides which message a file gets.
    if (imageType != kUncompressed && imageType != kRunLength) {
        return TTgaResult::BadImageType;
    }
    if (colourMapType != 0) {
        return TTgaResult::ColourMapped;
    }
    if (depth != 24 && depth != 32) {
        return TTgaResult::BadDepth;
    }
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return TTgaResult::BadSize;
    }
    TPixelBudget defaultBudget;
    if ((budget != nullptr ? budget : &defaultBudget)->Refuses(width, height)) {
        return TTgaResult::TooLarge;
    }
    const int bpp = depth / 8;
    const uint64_t pixelCount = uint64_t{width} * height;
    if (!in.Seek(kHeaderSize + idLength)) {
        return TTgaResult::ShortData;
    }
    if (imageType == kRunLength) {
        // A packet of 1 + bpp bytes yields at most 128 pixels: refuse data that cannot fill
        // the picture before allocating it.
        if (in.Remaining() / (1u + bpp) * 128 + 128 < pixelCount) {
            return TTgaResult::ShortData;
        }
    } else if (in.Remaining() < pixelCount * bpp) {
        return TTgaResult::ShortData;
    }

    TPicture pic;
    pic.width = width;
    pic.height = height;
    pic.channels = bpp;
    pic.pixels.resize(pixelCount * bpp);
    if (imageType == kRunLength) {
        if (TTgaResult r = ExpandPackets(in, pic.pixels.data(), pixelCount, bpp);
            r != TTgaResult::Ok) {
            return r;
        }
    } else {
        const uint8_t* src = in.Take(pixelCount * bpp);
        uint8_t* dst = pic.pixels.data();
        if (bpp == 4) {
            // Whole 4-byte words with red and blue exchanged: the compiler turns this into
            // word loads and stores, where the byte-wise copy costs twice the instructions.
            for (uint64_t i = 0; i < pixelCount; ++i) {
                const uint8_t* p = src + i * 4;
                const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                   uint32_t{p[3]} << 24;
                const uint32_t swapped = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
                uint8_t* q = dst + i * 4;
                q[0] = static_cast<uint8_t>(swapped);
                q[1] = static_cast<uint8_t>(swapped >> 8);
                q[2] = static_cast<uint8_t>(swapped >> 16);
                q[3] = static_cast<uint8_t>(swapped >> 24);
            }
        } else {
            // The stored bytes in one block copy, then red and blue exchanged in place: fewer
            // instructions than a byte-wise copy of each pixel.
            std::copy(src, src + pixelCount * 3, dst);
            SwapRedBlue(dst, pixelCount);
        }
    }
    if (descriptor & kTopOrigin) {
        const size_t rowBytes = size_t{width} * bpp;
        for (size_t top = 0, bottom = height - 1u; top < bottom; ++top, --bottom) {
            std::swap_ranges(pic.pixels.begin() + top * rowBytes,
                             pic.pixels.begin() + (top + 1) * rowBytes,
                             pic.pixels.begin() + bottom * rowBytes);
        }
    }
    out = std::move(pic);
    return TTgaResult::Ok;
}

void SwapRedBlue(uint8_t* pixels, size_t pixelCount) {
    for (size_t i = 0; i < pixelCount; ++i) {
        std::swap(pixels[i * 3], pixels[i * 3 + 2]);
    }
}
