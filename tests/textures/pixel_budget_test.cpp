// The pixel budget: every decoder refuses a picture that declares more pixels than it may make,
// from its header alone, and says what the picture declared. Pictures that claim giant sizes in
// a few hundred bytes (decompression bombs) are refused without being decoded.
#include "picture_fixtures.h"
#include "plugins/meshvault/texture_decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace picture_fixtures;

// One decoder as "decoded / refused as too large / refused otherwise".
enum class Outcome { Decoded, TooLarge, Refused };
using Decoder = std::function<Outcome(const std::string&, TPicture&, TPixelBudget*)>;

// The decoder has its own result type, which is folded into `Outcome` so that all formats can run
// through the same tests. `budget` may be null and is passed on as it is, which leaves the decoder
// to apply its default.
Outcome Bmp(const std::string& file, TPicture& pic, TPixelBudget* budget) {
    const auto bytes = Bytes(file);
    switch (DecodeBmp(bytes.data(), bytes.size(), pic, budget)) {
    case TBmpResult::Ok:
        return Outcome::Decoded;
    case TBmpResult::TooLarge:
        return Outcome::TooLarge;
    // Every other failure counts as `Refused`, so a bomb turned away for the wrong reason, such as
    // missing pixels, does not pass as `TooLarge`.
    default:
        return Outcome::Refused;
    }
}
Outcome Tga(const std::string& file, TPicture& pic, TPixelBudget* budget) {
    const auto bytes = Bytes(file);
    switch (DecodeTga(bytes.data(), bytes.size(), pic, budget)) {
    case TTgaResult::Ok:
        return Outcome::Decoded;
    case TTgaResult::TooLarge:
        return Outcome::TooLarge;
    default:
        return Outcome::Refused;
    }
}
// `DecodeJpeg` only answers yes or no, so the budget's `exceeded` flag is the one way to tell a
// picture that is too large from a damaged one. That needs a budget to look at: when the caller
// gives none, a default one stands in.
Outcome Jpeg(const std::string& file, TPicture& pic, TPixelBudget* budget) {
    const auto bytes = Bytes(file);
    TPixelBudget fallback;
    TPixelBudget& used = budget != nullptr ? *budget : fallback;
    if (DecodeJpeg(bytes.data(), bytes.size(), pic, &used)) {
        return Outcome::Decoded;
    }
    return used.exceeded ? Outcome::TooLarge : Outcome::Refused;
}

// Works like `Jpeg`: a null budget is replaced here by a default one, so the decoder itself is not
// handed the null.
Outcome Png(const std::string& file, TPicture& pic, TPixelBudget* budget) {
    const auto bytes = Bytes(file);
    TPixelBudget fallback;
    TPixelBudget& used = budget != nullptr ? *budget : fallback;
    if (DecodePng(bytes.data(), bytes.size(), pic, &used)) {
        return Outcome::Decoded;
    }
    return used.exceeded ? Outcome::TooLarge : Outcome::Refused;
}

struct Format {
    const char* name;
    Decoder decode;
    // A whole file of 4 x 3 = 12 pixels; the budgets of 11 and 12 in the test below depend on that
    // size.
    std::string picture4x3;
};

std::vector<Format> Formats() {
    return {
        {"BMP", Bmp,
         MakeBmp({.width = 4, .height = 3, .pixels = TrueColourRows(4, 3, 24, false, Pattern)})},
        {"TGA", Tga,
         MakeTga({.width = 4, .height = 3, .data = TgaPixels(4, 3, 24, false, Pattern)})},
        {"JPEG", Jpeg, MakeJpeg(4, 3, 3, Pattern)},
        {"PNG", Png, MakePng(4, 3, 4, Pattern)},
    };
}

TEST(PixelBudget, EveryDecoderKeepsToItsBudget) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        TPicture pic;
        pic.width = 77;
        // One pixel too few for the picture. The declared size must be reported even though
        // nothing is decoded.
        TPixelBudget tight{.maxPixels = 11};
        EXPECT_EQ(f.decode(f.picture4x3, pic, &tight), Outcome::TooLarge);
        EXPECT_TRUE(tight.exceeded);
        EXPECT_EQ(tight.width, 4u);
        EXPECT_EQ(tight.height, 3u);
        EXPECT_EQ(pic.width, 77) << "a refused picture leaves the output alone";

        // Exactly enough: a budget equal to the pixel count is accepted, so a decoder comparing
        // with "at least" would fail here.
        TPixelBudget exact{.maxPixels = 12};
        EXPECT_EQ(f.decode(f.picture4x3, pic, &exact), Outcome::Decoded);
        EXPECT_FALSE(exact.exceeded);
        EXPECT_EQ(pic.width * pic.height, 12);
    }
}

// Pictures of a few hundred bytes to ten megabytes that would each decode to a gigabyte.
TEST(PixelBudget, DecompressionBombsAreRefusedFromTheirHeaders) {
    const std::string jpeg = MakeJpeg(8, 8, 3, Pattern);
    const std::string progressive = MakeJpeg(8, 8, 3, Pattern, true);
    struct Bomb {
        const char* what;
        Decoder decode;
        std::string file;
    };
    // Each claims 268435456 pixels. The run-length TGA really has the data for them, 2097152
    // packets of 4 bytes or about 8 MB, while the BMP has no pixels at all. The BMP must still
    // come out as `TooLarge`, so its size has to be checked before its length.
    const Bomb bombs[] = {
        {"baseline JPEG", Jpeg, ClaimJpegSize(jpeg, 16384, 16384)},
        {"progressive JPEG", Jpeg, ClaimJpegSize(progressive, 16384, 16384)},
        {"run-length TGA", Tga, RunLengthBomb(16384, 16384)},
        {"BMP header", Bmp, MakeBmp({.width = 16384, .height = 16384})},
        {"PNG header", Png, ClaimPngSize(MakePng(8, 8, 3, Pattern), 16384, 16384)},
    };
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.what);
        ASSERT_FALSE(bomb.file.empty());
        TPicture pic;
        TPixelBudget budget;
        EXPECT_EQ(bomb.decode(bomb.file, pic, &budget), Outcome::TooLarge);
        EXPECT_EQ(budget.width, 16384u);
        EXPECT_EQ(budget.height, 16384u);
        // For BMP and TGA the null reaches the decoder; for JPEG and PNG the helper puts in a
        // default budget.
        EXPECT_EQ(bomb.decode(bomb.file, pic, nullptr), Outcome::TooLarge)
            << "the default budget is the same";
        EXPECT_TRUE(pic.pixels.empty());
    }
    // Measured before the sizes are replaced, which confirms that the JPEG claims rest on only a
    // few hundred bytes.
    EXPECT_LT(jpeg.size(), 1000u);
    EXPECT_LT(progressive.size(), 1000u);
}

} // namespace
