// BMP decoding: headers, colour table and rows located through the file's own offsets.

#include "common/byte_reader.h"
#include "texture_decode.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kRgb = 0;       // BI_RGB: no compression
constexpr uint32_t kBitFields = 3; // BI_BITFIELDS: 32-bit pixels with channel masks
constexpr size_t kFileHeaderSize = 14;

struct TBmpHeader {
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0; // negative: rows stored top-down
    uint32_t bitsPerPixel = 0;
    uint32_t compression = kRgb;
    uint32_t coloursUsed = 0;
    std::array<uint32_t, 4> masks{}; // red, green, blue, alpha
    size_t paletteStart = 0;
    size_t paletteEntrySize = 4;
};

bool KnownInfoHeaderSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The shift of a mask that selects 8 adjacent bits of a 32-bit pixel, or -1.
int MaskShift(uint32_t mask) {
    for (int shift = 0; shift <= 24; ++shift) {
        if (mask == (0xFFu << shift)) {
            return shift;
        }
    }
    return -1;
}

TBmpResult ReadHeader(TByteReader& in, TBmpHeader& h) {
    in.Skip(10);
    h.pixelOffset = in.U32();
    h.headerSize = in.U32();
    if (in.RanShort()) {
        return TBmpResult::ShortHeader;
    }
    if (h.headerSize == 12) {
        // OS/2 1.x core header: unsigned 16-bit sides, 3-byte colour-table entries.
        h.width = in.U16();
        h.height = in.U16();
        in.U16(); // planes
        h.bitsPerPixel = in.U16();
        h.paletteEntrySize = 3;
    } else if (KnownInfoHeaderSize(h.headerSize)) {
        h.width = in.S32();
        h.height = in.S32();
        in.U16(); // planes
        h.bitsPerPixel = in.U16();
        h.compression = in.U32();
        in.Skip(12); // image size, resolutions: the rows' size follows from the picture's
        h.coloursUsed = in.U32();
        in.U32(); // important colours
        if (h.compression == kBitFields) {
            // Inside the header from 52 bytes on; right after a 40-byte header otherwise.
            h.masks[0] = in.U32();
            h.masks[1] = in.U32();
            h.masks[2] = in.U32();
            h.masks[3] = h.headerSize >= 56 ? in.U32() : 0;
        }
    } else {
        return TBmpResult::Unsupported;
    }
    h.paletteStart = kFileHeaderSize + h.headerSize;
    if (h.headerSize == 40 && h.compression == kBitFields) {
        h.paletteStart += 12;
    }
    if (in.RanShort() || h.paletteStart > in.Size()) {
        return TBmpResult::ShortHeader;
    }
    return TBmpResult::Ok;
}

bool SidesValid(const TBmpHeader& h) {
    int64_t rows = h.height < 0 ? -h.height : h.height;
    return h.width >= 1 && h.width <= kMaxPictureSide && rows >= 1 && rows <= kMaxPictureSide;
}

} // namespace

TBmpResult DecodeBmp(const uint8_t* data, size_t size, TPicture& out, TPixelBudget* budget) {
    TByteReader in(data, size);
    TBmpHeader h;
    if (TBmpResult r = ReadHeader(in, h); r != TBmpResult::Ok) {
        return r;
    }
    if (!SidesValid(h) || h.pixelOffset < h.paletteStart) {
        return TBmpResult::Unsupported;
    }
    TPixelBudget defaultBudget;
    if ((budget != nullptr ? budget : &defaultBudget)
            ->Refuses(static_cast<uint64_t>(h.width),
                      static_cast<uint64_t>(h.height < 0 ? -h.height : h.height))) {
        return TBmpResult::TooLarge;
    }

    const uint32_t bpp = h.bitsPerPixel;
    const bool indexed = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8;
    // Where each channel sits in a 32-bit little-endian pixel: red, green, blue[, alpha].
    std::array<int, 4> channelShift{16, 8, 0, -1};
    if (indexed || bpp == 24) {
        if (h.compression != kRgb) {
            return TBmpResult::Unsupported;
        }
    } else if (bpp == 32) {
        if (h.compression == kBitFields) {
            for (int c = 0; c < 4; ++c) {
                channelShift[c] = (c == 3 && h.masks[3] == 0) ? -1 : MaskShift(h.masks[c]);
                if (channelShift[c] < 0 && (c < 3 || h.masks[3] != 0)) {
                    return TBmpResult::Unsupported;
                }
            }
            if ((h.masks[0] & h.masks[1]) || (h.masks[0] & h.masks[2]) ||
                (h.masks[1] & h.masks[2]) ||
                ((h.masks[0] | h.masks[1] | h.masks[2]) & h.masks[3])) {
                return TBmpResult::Unsupported;
            }
        } else if (h.compression != kRgb) {
            return TBmpResult::Unsupported;
        }
    } else {
        return TBmpResult::Unsupported;
    }

    // Colour table: 4-byte entries blue, green, red, unused (3 bytes in the OS/2 header).
    std::array<std::array<uint8_t, 3>, 256> palette{};
    size_t paletteEntries = 0;
    if (indexed) {
        const uint64_t full = uint64_t{1} << bpp;
        uint64_t declared = h.coloursUsed != 0 ? h.coloursUsed : full;
        if (h.headerSize == 12) {
            // The core header has no count: the table fills the room before the pixels.
            declared = std::min<uint64_t>(full, (h.pixelOffset - h.paletteStart) / 3);
        }
        in.Seek(h.paletteStart);
        const uint8_t* table = in.Take(declared * h.paletteEntrySize);
        if (table == nullptr) {
            return TBmpResult::ShortPalette;
        }
        paletteEntries = static_cast<size_t>(std::min(declared, full));
        for (size_t i = 0; i < paletteEntries; ++i) {
            const uint8_t* e = table + i * h.paletteEntrySize;
            palette[i] = {e[2], e[1], e[0]};
        }
    }

    const uint64_t width = static_cast<uint64_t>(h.width);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -h.height : h.height);
    const uint64_t rowBytes = (width * bpp + 7) / 8;
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    // The last row may lack its padding: some writers stop at the last pixel.
    const uint64_t needed = stride * (rows - 1) + rowBytes;
    const uint8_t* pixels = in.Seek(h.pixelOffset) ? in.Take(needed) : nullptr;
    if (pixels == nullptr) {
        return TBmpResult::ShortPixels;
    }

    TPicture pic;
    pic.width = static_cast<int>(width);
    pic.height = static_cast<int>(rows);
    pic.channels = channelShift[3] >= 0 ? 4 : 3;
    pic.pixels.resize(width * rows * pic.channels);
    const bool topDown = h.height < 0;
    for (uint64_t r = 0; r < rows; ++r) {
        const uint8_t* src = pixels + r * stride;
        uint8_t* dst = pic.pixels.data() + (topDown ? rows - 1 - r : r) * width * pic.channels;
        if (indexed) {
            const uint32_t mask = (1u << bpp) - 1;
            for (uint64_t x = 0; x < width; ++x) {
                const uint64_t bit = x * bpp;
                const uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & mask;
                if (index >= paletteEntries) {
                    return TBmpResult::Unsupported;
                }
                std::copy(palette[index].begin(), palette[index].end(), dst + x * 3);
            }
        } else if (bpp == 24) {
            for (uint64_t x = 0; x < width; ++x) {
                CopyPixelSwapped(dst + x * 3, src + x * 3, 3);
            }
        } else {
            for (uint64_t x = 0; x < width; ++x) {
                const uint8_t* p = src + x * 4;
                const uint32_t value =
                    static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
                for (int c = 0; c < pic.channels; ++c) {
                    dst[x * pic.channels + c] = static_cast<uint8_t>(value >> channelShift[c]);
                }
            }
        }
    }
    out = std::move(pic);
    return TBmpResult::Ok;
}
