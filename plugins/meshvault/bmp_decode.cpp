// BMP decoding: headers, colour table and rows located through the file's own offsets.

#include "common/byte_reader.h"
#include "texture_decode.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint32_t kRgb = 0;       // BI_RGB: no compression
constexpr uint32_t kBitFields = 3; // BI_BITFIELDS: 32-bit pixels with channel masks
constexpr size_t kFileHeaderSize = 14;

// The header fields as the file states them, before the sides and the format are checked. The
// sides are 64-bit, so that negating the lowest 32-bit height does not overflow.
struct TBmpHeader {
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0; // negative: rows stored top-down
    uint32_t bitsPerPixel = 0;
    uint32_t compression = kRgb;
    uint32_t coloursUsed = 0;
    std::array<uint32_t, 4> masks{}; // red, green, blue, alpha
    // Offset from the start of the file to the first byte after the headers and any separate
    // masks. Pixel data may not begin before it.
    size_t paletteStart = 0;
    size_t paletteEntrySize = 4;
};

struct TPalette {
    std::array<std::array<uint8_t, 3>, 256> colours{};
    size_t count = 0;
};

bool KnownInfoHeaderSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The shift of a mask that selects 8 adjacent bits of a 32-bit pixel, or -1.
int MaskShift(uint32_t mask) {
    // 0x00FF0000 gives 16. A zero mask, or one of another width such as 0x7C00, matches no shift
    // and gives -1.
    for (int shift = 0; shift <= 24; ++shift) {
        if (mask == (0xFFu << shift)) {
            return shift;
        }
    }
    return -1;
}

// Reads the fields in file order without testing each read: the reader remembers that it ran short
// and returns zeros from then on, so a test after a group of reads covers them all.
TBmpResult ReadHeader(TByteReader& in, TBmpHeader& h) {
    in.Skip(10);
    h.pixelOffset = in.U32();
    h.headerSize = in.U32();
    // Tested before the header size is looked at, since a size read as 0 from a short file would
    // otherwise be reported as Unsupported.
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
            // Headers of 40 and 52 bytes carry no alpha mask; 0 then stands for a picture without
            // alpha.
            h.masks[3] = h.headerSize >= 56 ? in.U32() : 0;
        }
    } else {
        return TBmpResult::Unsupported;
    }
    h.paletteStart = kFileHeaderSize + h.headerSize;
    // Three 4-byte masks lie between a 40-byte header and the colour table, which then starts at
    // 14 + 40 + 12 = 66 instead of 54.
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

bool Indexed(uint32_t bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

// Where each channel sits in a 32-bit little-endian pixel: red, green, blue[, alpha]; -1 for
// no alpha. False for a depth, compression or set of masks this reader refuses.
bool ReadPixelLayout(const TBmpHeader& h, std::array<int, 4>& channelShift) {
    channelShift = {16, 8, 0, -1};
    const uint32_t bpp = h.bitsPerPixel;
    if (Indexed(bpp) || bpp == 24) {
        return h.compression == kRgb;
    }
    if (bpp != 32) {
        return false;
    }
    if (h.compression != kBitFields) {
        return h.compression == kRgb;
    }
    const std::array<uint32_t, 4>& m = h.masks;
    for (int c = 0; c < 4; ++c) {
        channelShift[c] = (c == 3 && m[3] == 0) ? -1 : MaskShift(m[c]);
        if (channelShift[c] < 0 && (c < 3 || m[3] != 0)) {
            return false;
        }
    }
    return !((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2]) || ((m[0] | m[1] | m[2]) & m[3]));
}

// The colour table of an indexed picture: 4-byte entries blue, green, red, unused (3 bytes in
// the OS/2 header), as red, green, blue. False when the table the header declares runs past the
// end of the file.
bool ReadPalette(TByteReader& in, const TBmpHeader& h, TPalette& palette) {
    const uint64_t full = uint64_t{1} << h.bitsPerPixel;
    uint64_t declared = h.coloursUsed != 0 ? h.coloursUsed : full;
    if (h.headerSize == 12) {
        // The core header has no count: the table fills the room before the pixels.
        declared = std::min<uint64_t>(full, (h.pixelOffset - h.paletteStart) / 3);
    }
    in.Seek(h.paletteStart);
    TByteReader table = in.View(declared * h.paletteEntrySize);
    if (in.RanShort()) {
        return false;
    }
    palette.count = static_cast<size_t>(std::min(declared, full));
    for (size_t i = 0; i < palette.count; ++i) {
        TByteReader entry = table.View(h.paletteEntrySize);
        const uint8_t blue = entry.U8();
        const uint8_t green = entry.U8();
        const uint8_t red = entry.U8();
        palette.colours[i] = {red, green, blue};
    }
    return true;
}

// One row of colour-table indices, packed from the high bits of each byte down: the view holds
// the row's (width * bpp + 7) / 8 bytes. False for an index beyond the table.
bool ExpandIndexedRow(const TByteReader& row, uint32_t bpp, const TPalette& palette, uint64_t width,
                      uint8_t* dst) {
    const uint8_t* src = row.Here();
    const uint32_t mask = (1u << bpp) - 1;
    for (uint64_t x = 0; x < width; ++x) {
        const uint64_t bit = x * bpp;
        const uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & mask;
        if (index >= palette.count) {
            return false;
        }
        std::copy(palette.colours[index].begin(), palette.colours[index].end(), dst + x * 3);
    }
    return true;
}

// One row of 32-bit pixels, each channel taken from where the layout puts it. `values` holds
// room for the row's numbers.
void ExpandMaskedRow(TByteReader row, const std::array<int, 4>& channelShift, int channels,
                     std::vector<uint32_t>& values, uint8_t* dst) {
    const size_t width = values.size();
    row.U32s(values.data(), width);
    for (size_t x = 0; x < width; ++x) {
        for (int c = 0; c < channels; ++c) {
            dst[x * channels + c] = static_cast<uint8_t>(values[x] >> channelShift[c]);
        }
    }
}

// The rows from the pixel-data offset, each padded to 4 bytes (the last one may lack its
// padding: some writers stop at the last pixel), bottom-up unless the height is negative.
TBmpResult ReadRows(TByteReader& in, const TBmpHeader& h, const TPalette& palette,
                    const std::array<int, 4>& channelShift, TPicture& pic) {
    const uint32_t bpp = h.bitsPerPixel;
    const uint64_t width = static_cast<uint64_t>(h.width);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -h.height : h.height);
    const uint64_t rowBytes = (width * bpp + 7) / 8;
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    TByteReader pixels =
        in.Seek(h.pixelOffset) ? in.View(stride * (rows - 1) + rowBytes) : TByteReader();
    if (in.RanShort()) {
        return TBmpResult::ShortPixels;
    }
    pic.width = static_cast<int>(width);
    pic.height = static_cast<int>(rows);
    pic.channels = channelShift[3] >= 0 ? 4 : 3;
    pic.pixels.resize(width * rows * pic.channels);
    const bool topDown = h.height < 0;
    std::vector<uint32_t> values(bpp == 32 ? width : 0);
    for (uint64_t r = 0; r < rows; ++r) {
        pixels.Seek(r * stride);
        const TByteReader row = pixels.View(rowBytes);
        uint8_t* dst = pic.pixels.data() + (topDown ? rows - 1 - r : r) * width * pic.channels;
        if (Indexed(bpp)) {
            if (!ExpandIndexedRow(row, bpp, palette, width, dst)) {
                return TBmpResult::Unsupported;
            }
        } else if (bpp == 24) {
            for (uint64_t x = 0; x < width; ++x) {
                CopyPixelSwapped(dst + x * 3, row.Here() + x * 3, 3);
            }
        } else {
            ExpandMaskedRow(row, channelShift, pic.channels, values, dst);
        }
    }
    return TBmpResult::Ok;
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
    std::array<int, 4> channelShift{};
    if (!ReadPixelLayout(h, channelShift)) {
        return TBmpResult::Unsupported;
    }
    TPalette palette;
    if (Indexed(h.bitsPerPixel) && !ReadPalette(in, h, palette)) {
        return TBmpResult::ShortPalette;
    }
    TPicture pic;
    if (TBmpResult r = ReadRows(in, h, palette, channelShift, pic); r != TBmpResult::Ok) {
        return r;
    }
    out = std::move(pic);
    return TBmpResult::Ok;
}
