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

struct TTgaHeader {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

// Reads the 18 header bytes and judges them. The order of the tests decides which message a
// file gets.
TTgaResult ReadHeader(TByteReader& in, TTgaHeader& h) {
    h.idLength = in.U8();
    h.colourMapType = in.U8();
    h.imageType = in.U8();
    in.Skip(9); // colour-map fields, origin
    h.width = in.U16();
    h.height = in.U16();
    h.depth = in.U8();
    h.descriptor = in.U8();
    if (in.RanShort()) {
        return TTgaResult::ShortHeader;
    }
    if (h.imageType != kUncompressed && h.imageType != kRunLength) {
        return TTgaResult::BadImageType;
    }
    if (h.colourMapType != 0) {
        return TTgaResult::ColourMapped;
    }
    if (h.depth != 24 && h.depth != 32) {
        return TTgaResult::BadDepth;
    }
    if (h.width == 0 || h.height == 0 || h.width > kMaxPictureSide || h.height > kMaxPictureSide) {
        return TTgaResult::BadSize;
    }
    return TTgaResult::Ok;
}

// Whether the data after the header (and the image-ID field) can fill the picture; judged
// before the picture is allocated.
bool DataCanFill(const TByteReader& in, const TTgaHeader& h, uint64_t pixelCount, int bpp) {
    if (h.imageType == kRunLength) {
        // A packet of 1 + bpp bytes yields at most 128 pixels.
        return in.Remaining() / (1u + bpp) * 128 + 128 >= pixelCount;
    }
    return in.Remaining() >= pixelCount * bpp;
}

// Uncompressed pixels: the stored bytes in one block copy, then red and blue exchanged in
// place, which costs fewer instructions than a byte-wise copy of each pixel.
void CopyPixels(TByteReader& in, uint8_t* dst, uint64_t pixelCount, int bpp) {
    const uint8_t* src = in.Take(pixelCount * bpp);
    std::copy(src, src + pixelCount * bpp, dst);
    SwapRedBlue(dst, pixelCount, bpp);
}

// Turns the rows of a picture stored top row first upside down, so that it arrives upright.
void FlipRows(TPicture& pic) {
    const size_t rowBytes = size_t(pic.width) * pic.channels;
    for (size_t top = 0, bottom = pic.height - 1u; top < bottom; ++top, --bottom) {
        std::swap_ranges(pic.pixels.begin() + top * rowBytes,
                         pic.pixels.begin() + (top + 1) * rowBytes,
                         pic.pixels.begin() + bottom * rowBytes);
    }
}

} // namespace

TTgaResult DecodeTga(const uint8_t* data, size_t size, TPicture& out, TPixelBudget* budget) {
    TByteReader in(data, size);
    TTgaHeader h;
    if (TTgaResult r = ReadHeader(in, h); r != TTgaResult::Ok) {
        return r;
    }
    TPixelBudget defaultBudget;
    if ((budget != nullptr ? budget : &defaultBudget)->Refuses(h.width, h.height)) {
        return TTgaResult::TooLarge;
    }
    const int bpp = h.depth / 8;
    const uint64_t pixelCount = uint64_t{h.width} * h.height;
    if (!in.Seek(kHeaderSize + h.idLength) || !DataCanFill(in, h, pixelCount, bpp)) {
        return TTgaResult::ShortData;
    }
    TPicture pic;
    pic.width = h.width;
    pic.height = h.height;
    pic.channels = bpp;
    pic.pixels.resize(pixelCount * bpp);
    if (h.imageType == kRunLength) {
        if (TTgaResult r = ExpandPackets(in, pic.pixels.data(), pixelCount, bpp);
            r != TTgaResult::Ok) {
            return r;
        }
    } else {
        CopyPixels(in, pic.pixels.data(), pixelCount, bpp);
    }
    if (h.descriptor & kTopOrigin) {
        FlipRows(pic);
    }
    out = std::move(pic);
    return TTgaResult::Ok;
}

void SwapRedBlue(uint8_t* pixels, size_t pixelCount, int bytesPerPixel) {
    for (size_t i = 0; i < pixelCount; ++i) {
        std::swap(pixels[i * bytesPerPixel], pixels[i * bytesPerPixel + 2]);
    }
}
