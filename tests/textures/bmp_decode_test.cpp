// BMP decoding on files built in code: layouts that must give the right picture, and files
// that must be refused with the right reason.

#include "picture_fixtures.h"
#include "plugins/meshvault/texture_decode.h"

#include <gtest/gtest.h>

namespace {

using namespace picture_fixtures;

// A wrong result is recorded without ending the test, and the picture is returned anyway, so a
// failed decode also shows up in the checks of ExpectPicture.
TPicture Decode(const std::string& file, TBmpResult expected = TBmpResult::Ok) {
    TPicture pic;
    std::vector<uint8_t> bytes = Bytes(file);
    EXPECT_EQ(DecodeBmp(bytes.data(), bytes.size(), pic), expected);
    return pic;
}

// Compares the size and then every byte of the pixels, in the order ExpectedPixels builds them.
void ExpectPicture(const TPicture& pic, int width, int height, int channels, const PixelFn& fn) {
    EXPECT_EQ(pic.width, width);
    EXPECT_EQ(pic.height, height);
    // With another channel count the two buffers would differ in length and layout, so the pixel
    // comparison is skipped. The assertion leaves only this helper; the calling test goes on with
    // its next case.
    ASSERT_EQ(pic.channels, channels);
    EXPECT_EQ(pic.pixels, ExpectedPixels(width, height, channels, fn));
}

// A colour table of `count` entries (blue, green, red, 0) for colours Pattern(i, 0).
std::vector<uint8_t> PatternPalette(int count) {
    std::vector<uint8_t> table;
    for (int i = 0; i < count; ++i) {
        // The expected pictures of the colour-mapped tests look up the same Pattern(index, 0), so
        // both sides must change together.
        Rgba c = Pattern(i, 0);
        table.insert(table.end(), {c.b, c.g, c.r, 0});
    }
    return table;
}

// Rows of palette indices (index = (x + y) % colours), bottom-up, padded to 4 bytes.
std::vector<uint8_t> IndexRows(int width, int height, int bpp, int colours) {
    std::vector<uint8_t> out;
    // Rounds the bits of a row up to whole 32-bit words: 13 pixels at 4 bits are 52 bits, (52 +
    // 31) / 32 = 2 words, hence 8 bytes.
    const size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
    for (int i = 0; i < height; ++i) {
        // i counts rows as stored and y as seen from the top, so with 3 rows the first one written
        // is y = 2.
        const int y = height - 1 - i;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const int index = (x + y) % colours;
            const int bit = x * bpp;
            // The leftmost pixel takes the highest bits of its byte. At 2 bits, x = 5 starts at
            // bit 10, which is byte 1 shifted left by 8 - 2 - 2 = 4. The OR relies on the zeroed
            // row and on index fitting in bpp bits; a larger one would spill into its neighbours.
            row[bit / 8] |= static_cast<uint8_t>(index << (8 - bpp - bit % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The files the old 40-byte-header, 24-bit-only reader read correctly keep their picture, and
// widths whose rows need padding come out straight.
TEST(BmpDecode, TrueColourRowsWithPadding) {
    // These widths give rows of 3, 6, 9, 12 and 15 bytes, which need 1, 2, 3, 0 and 1 bytes of
    // padding, so each possible amount occurs.
    for (int width : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(width);
        BmpLayout layout{.width = width, .height = 3};
        layout.pixels = TrueColourRows(width, 3, 24, false, Pattern);
        ExpectPicture(Decode(MakeBmp(layout)), width, 3, 3, Pattern);
    }
}

// Newer writers use longer information headers and may leave room before the pixels: the rows
// are found through the pixel-data offset, not by assuming a 40-byte header.
TEST(BmpDecode, PixelsAreReadFromTheirOffset) {
    struct Case {
        uint32_t headerSize;
        uint32_t coloursUsed;
        uint32_t gap;
    };
    // The pixels are moved by a longer header, by a table (16 entries of four bytes are 64 bytes),
    // by a gap, or by several of these at once. The gaps of 7 and 10 are not multiples of four, so
    // a reader can't count on an aligned start.
    for (Case c : {Case{40, 0, 0}, Case{108, 0, 0}, Case{124, 0, 0}, Case{52, 0, 7},
                   Case{40, 16, 0}, Case{124, 3, 10}}) {
        SCOPED_TRACE(testing::Message() << c.headerSize << " " << c.coloursUsed << " " << c.gap);
        BmpLayout layout{
            .width = 3, .height = 2, .headerSize = c.headerSize, .coloursUsed = c.coloursUsed};
        layout.palette = PatternPalette(static_cast<int>(c.coloursUsed)); // ignored at 24 bits
        layout.gap = c.gap;
        layout.pixels = TrueColourRows(3, 2, 24, false, Pattern);
        ExpectPicture(Decode(MakeBmp(layout)), 3, 2, 3, Pattern);
    }
}

// The sign tells only the row order: -4 must come out as a height of 4, with the same Pattern
// picture that bottom-up files give.
TEST(BmpDecode, NegativeHeightMeansTopDownRows) {
    BmpLayout layout{.width = 3, .height = -4};
    layout.pixels = TrueColourRows(3, 4, 24, true, Pattern);
    ExpectPicture(Decode(MakeBmp(layout)), 3, 4, 3, Pattern);
}

TEST(BmpDecode, ColourMappedDepths) {
    struct Case {
        uint16_t bpp;
        uint32_t coloursUsed; // 0: the full 2^bpp table
        int colours;          // entries the pixels use
    };
    // Tables shorter than the depth allows are covered by 12 entries at 4 bits and 5 at 8 bits. x
    // + y reaches 12 + 2 = 14, so the indices wrap round in every case but the one with 256
    // colours.
    for (Case c : {Case{1, 0, 2}, Case{2, 0, 4}, Case{4, 12, 12}, Case{8, 0, 256}, Case{8, 5, 5}}) {
        SCOPED_TRACE(c.bpp);
        // An odd width makes rows of 1, 2 and 4 bits per pixel end inside a byte: 13, 26 and 52
        // bits.
        const int width = 13, height = 3;
        const int tableSize = c.coloursUsed != 0 ? static_cast<int>(c.coloursUsed) : 1 << c.bpp;
        BmpLayout layout{
            .width = width, .height = height, .bitsPerPixel = c.bpp, .coloursUsed = c.coloursUsed};
        layout.palette = PatternPalette(tableSize);
        layout.pixels = IndexRows(width, height, c.bpp, c.colours);
        auto expected = [&](int x, int y) { return Pattern((x + y) % c.colours, 0); };
        ExpectPicture(Decode(MakeBmp(layout)), width, height, 3, expected);
    }
}

// Written by hand, field by field: 14 bytes of file header, 12 of core header, 3 table entries of
// 3 bytes, then the rows. The core header has no field for the number of colours; only the pixel
// offset of 35 shows that the table stops after 3 entries.
TEST(BmpDecode, OldCoreHeaderWithThreeByteTable) {
    std::string file = "BM";
    const std::vector<uint8_t> rows = IndexRows(5, 2, 8, 3);
    // Appends the lowest `bytes` bytes of v, least significant first, as BMP fields are stored.
    auto put = [&file](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    // Five 8-bit pixels are padded to 8 bytes, so two rows take 16 and the file size is 26 + 9 +
    // 16 = 51.
    put(26 + 9 + rows.size(), 4);
    put(0, 4);
    put(26 + 9, 4);
    // The header's own size, which tells this layout from the longer ones. Width and height follow
    // in 16 bits each, not 32.
    put(12, 4);
    put(5, 2);
    put(2, 2);
    put(1, 2);
    put(8, 2);
    for (int i = 0; i < 3; ++i) {
        Rgba c = Pattern(i, 0);
        file.append({static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)});
    }
    file.append(rows.begin(), rows.end());
    ExpectPicture(Decode(file), 5, 2, 3, [](int x, int y) { return Pattern((x + y) % 3, 0); });
}

// 32-bit pixels: plain ones carry no alpha (the fourth byte is unused), masked ones keep it
// only when a mask declares it, whichever byte holds which channel.
TEST(BmpDecode, ThirtyTwoBitPixels) {
    auto rgbOnly = [](int x, int y) { return Pattern(x, y); };
    {
        BmpLayout layout{.width = 3, .height = 2, .bitsPerPixel = 32};
        layout.pixels = TrueColourRows(3, 2, 32, false, Pattern);
        ExpectPicture(Decode(MakeBmp(layout)), 3, 2, 3, rgbOnly);
    }
    {
        BmpLayout layout{.width = 3, .height = 2, .bitsPerPixel = 32, .compression = 3};
        layout.masks = {0xFF0000, 0xFF00, 0xFF};
        layout.pixels = TrueColourRows(3, 2, 32, false, Pattern);
        ExpectPicture(Decode(MakeBmp(layout)), 3, 2, 3, rgbOnly);
    }
    {
        BmpLayout layout{
            .width = 3, .height = 2, .bitsPerPixel = 32, .compression = 3, .headerSize = 124};
        // The rows are built by the same call as in the two blocks above, so the header alone
        // decides whether the fourth byte comes out as alpha.
        layout.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        layout.pixels = TrueColourRows(3, 2, 32, false, Pattern);
        ExpectPicture(Decode(MakeBmp(layout)), 3, 2, 4, Pattern);
    }
    {
        // Red in the lowest byte, blue in the third: stored order blue, green, red, alpha read
        // through these masks swaps red and blue.
        BmpLayout layout{
            .width = 2, .height = 2, .bitsPerPixel = 32, .compression = 3, .headerSize = 124};
        layout.masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        layout.pixels = TrueColourRows(2, 2, 32, false, Pattern);
        auto swapped = [](int x, int y) {
            Rgba c = Pattern(x, y);
            return Rgba{c.b, c.g, c.r, c.a};
        };
        ExpectPicture(Decode(MakeBmp(layout)), 2, 2, 4, swapped);
    }
}

TEST(BmpDecode, RefusedFiles) {
    const std::string good = [] {
        BmpLayout layout{.width = 3, .height = 2};
        layout.pixels = TrueColourRows(3, 2, 24, false, Pattern);
        return MakeBmp(layout);
    }();
    // Fills in 64 zero bytes when a case gives no pixels, enough for the tiny pictures, so that
    // those are refused for their header and not for missing data.
    auto with = [](BmpLayout layout) {
        if (layout.pixels.empty()) {
            layout.pixels.assign(64, 0);
        }
        return MakeBmp(layout);
    };
    struct Case {
        const char* what;
        std::string file;
        TBmpResult result;
    };
    // The cuts and limits are exact. A row of `good` is 9 bytes plus 3 of padding, so dropping 4
    // bytes also takes one pixel byte. 16384 x 4096 passes the size checks and fails only for want
    // of data, while one more row gives TooLarge, so the budget is tested before the data length.
    // INT32_MIN has no positive counterpart in 32 bits, so it can't simply be negated.
    const Case cases[] = {
        {"empty", "", TBmpResult::ShortHeader},
        {"ends in the file header", good.substr(0, 12), TBmpResult::ShortHeader},
        {"ends in the information header", good.substr(0, 40), TBmpResult::ShortHeader},
        {"last row cut short", good.substr(0, good.size() - 4), TBmpResult::ShortPixels},
        {"colour table runs past the end",
         with({.width = 2, .height = 2, .bitsPerPixel = 8, .coloursUsed = 100000}),
         TBmpResult::ShortPalette},
        {"index beyond the colour table",
         [] {
             BmpLayout s{.width = 4, .height = 1, .bitsPerPixel = 8, .coloursUsed = 2};
             s.palette = PatternPalette(2);
             // Two entries allow indices 0 and 1, so the third pixel is the first bad one. Four
             // 8-bit pixels fill the row without padding.
             s.pixels = {0, 1, 2, 0};
             return MakeBmp(s);
         }(),
         TBmpResult::Unsupported},
        {"RLE8", with({.width = 2, .height = 2, .bitsPerPixel = 8, .compression = 1}),
         TBmpResult::Unsupported},
        {"16-bit", with({.width = 2, .height = 2, .bitsPerPixel = 16}), TBmpResult::Unsupported},
        {"huge bit count", with({.width = 2, .height = 2, .bitsPerPixel = 30000}),
         TBmpResult::Unsupported},
        {"24-bit with masks", with({.width = 2, .height = 2, .compression = 3}),
         TBmpResult::Unsupported},
        {"mask of several bytes",
         with({.width = 2,
               .height = 2,
               .bitsPerPixel = 32,
               .compression = 3,
               .masks = {0xFFC00000, 0x3FF000, 0xFFF}}),
         TBmpResult::Unsupported},
        {"two channels in one byte",
         with({.width = 2,
               .height = 2,
               .bitsPerPixel = 32,
               .compression = 3,
               .masks = {0xFF, 0xFF, 0xFF0000}}),
         TBmpResult::Unsupported},
        {"unknown header size", with({.width = 2, .height = 2, .headerSize = 66}),
         TBmpResult::Unsupported},
        {"width 0", with({.width = 0, .height = 2}), TBmpResult::Unsupported},
        {"negative width", with({.width = -2, .height = 2}), TBmpResult::Unsupported},
        {"height 0", with({.width = 2, .height = 0}), TBmpResult::Unsupported},
        {"too wide", with({.width = 16385, .height = 1}), TBmpResult::Unsupported},
        {"too tall", with({.width = 1, .height = -16385}), TBmpResult::Unsupported},
        {"largest height that does not fit", with({.width = 1, .height = INT32_MIN}),
         TBmpResult::Unsupported},
        {"at the side and pixel limits but without the data",
         with({.width = 16384, .height = 4096}), TBmpResult::ShortPixels},
        {"more pixels than the budget", with({.width = 16384, .height = 4097}),
         TBmpResult::TooLarge},
        {"pixel offset inside the headers",
         [&] {
             std::string f = good;
             // Bytes 10 to 13 hold the pixel offset, lowest byte first; 20 falls inside the
             // information header, which starts at 14.
             f[10] = 20;
             return f;
         }(),
         TBmpResult::Unsupported},
        {"pixel offset past the end",
         [&] {
             std::string f = good;
             // Sets the highest byte of the offset, which puts it at 0x7F000000 or more, far
             // beyond this small file.
             f[13] = 0x7F;
             return f;
         }(),
         TBmpResult::ShortPixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPicture pic;
        // No case has a width of 77, so any width written before a refusal would show.
        pic.width = 77;
        // For the empty file the vector's data() may be null, with a size of 0.
        std::vector<uint8_t> bytes = Bytes(c.file);
        EXPECT_EQ(DecodeBmp(bytes.data(), bytes.size(), pic), c.result);
        EXPECT_EQ(pic.width, 77) << "a refused file leaves the picture alone";
    }
}

} // namespace
