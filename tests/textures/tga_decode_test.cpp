// TGA decoding on files built in code.

#include "picture_fixtures.h"
#include "plugins/meshvault/texture_decode.h"

#include <gtest/gtest.h>

namespace {

using namespace picture_fixtures;

// Builds TGA files in memory, decodes them and compares the result with pixels computed separately
// from the same pattern function. Tests of accepted files describe a file in a TgaLayout and pass
// it to Decode, which serialises it and hands the bytes to DecodeTga; ExpectedPixels or a literal
// list then gives the answer. The last test calls DecodeTga directly, because its files are cut
// short after they are built. The tests share no state, and each decode gets a fresh TPicture.
TTgaResult Decode(const TgaLayout& layout, TPicture& pic) {
    std::vector<uint8_t> bytes = Bytes(MakeTga(layout));
    return DecodeTga(bytes.data(), bytes.size(), pic);
}

TEST(TgaDecode, UncompressedTrueColour) {
    for (uint8_t depth : {24, 32}) {
        // The braces widen the uint8_t to int, so a failure message prints 24 or 32 and not a
        // character.
        SCOPED_TRACE(int{depth});
        const int channels = depth / 8;
        TgaLayout layout{.width = 3, .height = 2, .depth = depth};
        layout.data = TgaPixels(3, 2, depth, false, Pattern);
        TPicture pic;
        ASSERT_EQ(Decode(layout, pic), TTgaResult::Ok);
        EXPECT_EQ(pic.width, 3);
        EXPECT_EQ(pic.height, 2);
        EXPECT_EQ(pic.channels, channels);
        EXPECT_EQ(pic.pixels, ExpectedPixels(3, 2, channels, Pattern));
    }
}

// The image-ID field sits between the header and the pixels and is not part of the picture.
TEST(TgaDecode, ImageIdIsSkipped) {
    // 255 is the largest length the header's one-byte ID field can hold.
    for (size_t idLength : {1u, 6u, 30u, 255u}) {
        SCOPED_TRACE(idLength);
        TgaLayout layout{.id = std::string(idLength, 'I'), .imageType = 2, .width = 2, .height = 2};
        layout.data = TgaPixels(2, 2, 24, false, Pattern);
        TPicture pic;
        ASSERT_EQ(Decode(layout, pic), TTgaResult::Ok);
        EXPECT_EQ(pic.pixels, ExpectedPixels(2, 2, 3, Pattern));
    }
}

// Bit 5 of the descriptor says the first stored row is the top; the picture arrives upright
// either way. Bit 4 (right origin) is not mirrored.
TEST(TgaDecode, OriginBitFlipsRows) {
    // 0x28 is the top-down bit plus 8 in the low four bits, the alpha depth, which must not
    // disturb the row order.
    for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30, 0x28}) {
        SCOPED_TRACE(int{descriptor});
        const bool topDown = descriptor & 0x20;
        for (uint8_t type : {2, 10}) {
            TgaLayout layout{
                .imageType = type, .width = 3, .height = 3, .depth = 32, .descriptor = descriptor};
            // The rows are stored in the order the descriptor announces, so one expected picture
            // serves all ten combinations of descriptor and type.
            std::vector<uint8_t> stored = TgaPixels(3, 3, 32, topDown, Pattern);
            if (type == 10) {
                layout.data = {0x08}; // one raw packet of all 9 pixels
                layout.data.insert(layout.data.end(), stored.begin(), stored.end());
            } else {
                layout.data = stored;
            }
            TPicture pic;
            ASSERT_EQ(Decode(layout, pic), TTgaResult::Ok);
            EXPECT_EQ(pic.pixels, ExpectedPixels(3, 3, 4, Pattern));
        }
    }
}

// A raw packet 0..0x7F carries header + 1 pixels; a run packet 0x80..0xFF repeats one pixel
// header - 127 times. Each case fills a one-row picture exactly.
TEST(TgaDecode, RunLengthPacketHeaders) {
    // These are both ends of each packet kind: 0x00 and 0x80 give 1 pixel, 0x7F and 0xFF give 128.
    for (int header : {0x00, 0x7F, 0x80, 0xFF}) {
        SCOPED_TRACE(header);
        const bool run = header >= 0x80;
        const int count = run ? header - 127 : header + 1;
        TgaLayout layout{.imageType = 10, .width = static_cast<uint16_t>(count), .height = 1};
        layout.data.push_back(static_cast<uint8_t>(header));
        // A run packet stores a single pixel however long the run is, while a raw packet stores
        // all of them.
        std::vector<uint8_t> stored =
            TgaPixels(run ? 1 : count, 1, 24, false, [](int x, int) { return Pattern(x, 5); });
        layout.data.insert(layout.data.end(), stored.begin(), stored.end());
        TPicture pic;
        ASSERT_EQ(Decode(layout, pic), TTgaResult::Ok);
        // For a run, each column must repeat the pixel of column 0.
        EXPECT_EQ(pic.pixels,
                  ExpectedPixels(count, 1, 3, [&](int x, int) { return Pattern(run ? 0 : x, 5); }));
    }
}

// Packets may run across row ends: the pixels follow one another through the whole picture.
TEST(TgaDecode, PacketsCrossRowEnds) {
    const Rgba a{1, 2, 3}, b{4, 5, 6};
    TgaLayout layout{.imageType = 10, .width = 2, .height = 3};
    // 0x82 repeats a three times, 0x01 carries b and a raw, and 0x80 gives b once: six pixels for
    // the 2 x 3 picture. The run and the raw packet both cross a row end. Colours are stored blue
    // first and come out red first.
    layout.data = {0x82, a.b, a.g, a.r, 0x01, b.b, b.g, b.r, a.b, a.g, a.r, 0x80, b.b, b.g, b.r};
    TPicture pic;
    ASSERT_EQ(Decode(layout, pic), TTgaResult::Ok);
    // Stored bottom-up: a a | a b | a b
    EXPECT_EQ(pic.pixels,
              (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
}

TEST(TgaDecode, RefusedFiles) {
    // A 2 x 2 run-length file, so its packets must supply exactly 4 pixels.
    auto rle = [](std::vector<uint8_t> data) {
        return TgaLayout{.imageType = 10, .width = 2, .height = 2, .data = std::move(data)};
    };
    struct Case {
        const char* what;
        std::string file;
        TTgaResult result;
    };
    // An 18-byte header and 2 * 2 * 3 = 12 pixel bytes, the base for the truncated cases.
    const std::string good =
        MakeTga({.width = 2, .height = 2, .data = std::vector<uint8_t>(12, 9)});
    // Headers 0x84 and 0x04 both announce 5 pixels where 4 fit; the raw one has all 15 bytes
    // present, so overflow is its only fault. 0x81 fills just 2 of 4. The 16384 x 4096 picture is
    // within the pixel budget and fails for lack of data, while 16384 x 16384 has sides of
    // accepted length but exceeds the budget.
    const Case cases[] = {
        {"empty", "", TTgaResult::ShortHeader},
        {"17 header bytes", good.substr(0, 17), TTgaResult::ShortHeader},
        {"greyscale", MakeTga({.imageType = 3, .width = 2, .height = 2, .depth = 8}),
         TTgaResult::BadImageType},
        // The image type is tested first, so a colour-mapped file gets that message.
        {"colour-mapped type 1",
         MakeTga({.colourMapType = 1, .imageType = 1, .width = 2, .height = 2, .depth = 8}),
         TTgaResult::BadImageType},
        {"true colour with a colour map", MakeTga({.colourMapType = 1, .width = 2, .height = 2}),
         TTgaResult::ColourMapped},
        {"16-bit", MakeTga({.width = 2, .height = 2, .depth = 16}), TTgaResult::BadDepth},
        {"width 0", MakeTga({.width = 0, .height = 2}), TTgaResult::BadSize},
        {"too tall", MakeTga({.width = 1, .height = 16385}), TTgaResult::BadSize},
        {"header only", good.substr(0, 18), TTgaResult::ShortData},
        {"one pixel short", good.substr(0, good.size() - 1), TTgaResult::ShortData},
        {"ID longer than the file",
         MakeTga({.id = std::string(20, 'x'), .width = 1, .height = 1}).substr(0, 30),
         TTgaResult::ShortData},
        {"run past the last pixel", MakeTga(rle({0x84, 1, 2, 3})), TTgaResult::RunOverflow},
        {"raw packet past the last pixel",
         MakeTga(rle({0x04, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3})),
         TTgaResult::RunOverflow},
        {"packets end early", MakeTga(rle({0x81, 1, 2, 3})), TTgaResult::ShortData},
        {"raw packet cut short", MakeTga(rle({0x03, 1, 2, 3, 1, 2, 3})), TTgaResult::ShortData},
        {"run packet cut short", MakeTga(rle({0x83, 1, 2})), TTgaResult::ShortData},
        {"large picture, little data",
         MakeTga({.imageType = 10, .width = 16384, .height = 4096, .data = {0xFF, 1, 2, 3}}),
         TTgaResult::ShortData},
        {"more pixels than the budget",
         MakeTga({.imageType = 10, .width = 16384, .height = 16384, .data = {0xFF, 1, 2, 3}}),
         TTgaResult::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPicture pic;
        // A marker value no case uses as its width, so a write to the picture before the refusal
        // shows up.
        pic.width = 77;
        std::vector<uint8_t> bytes = Bytes(c.file);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure.
        EXPECT_EQ(DecodeTga(bytes.data(), bytes.size(), pic), c.result);
        EXPECT_EQ(pic.width, 77) << "a refused file leaves the picture alone";
    }
}

} // namespace
