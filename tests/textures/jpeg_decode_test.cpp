// JPEG decoding on pictures encoded in code with libjpeg.

#include "picture_fixtures.h"
#include "plugins/meshvault/texture_decode.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace picture_fixtures;

// The length is passed separately, so zero bytes inside the file do not end it. For the empty file
// the decoder gets length 0 and a pointer it must not read.
bool Decode(const std::string& file, TPicture& pic) {
    std::vector<uint8_t> bytes = Bytes(file);
    return DecodeJpeg(bytes.data(), bytes.size(), pic);
}

// Only the colours get a tolerance, since JPEG is lossy. Alpha is not stored in the file, so it
// must be exactly 255 and `want.a` is ignored.
void ExpectNear(const uint8_t* got, Rgba want, int tolerance) {
    EXPECT_NEAR(got[0], want.r, tolerance);
    EXPECT_NEAR(got[1], want.g, tolerance);
    EXPECT_NEAR(got[2], want.b, tolerance);
    EXPECT_EQ(got[3], 255);
}

// The buffer holds bottom-left, bottom-right, top-left, top-right, each with alpha 255.
TEST(JpegDecode, TwoByTwoRowOrder) {
    const Rgba topLeft{255, 0, 0}, topRight{0, 255, 0}, bottomLeft{0, 0, 255},
        bottomRight{255, 255, 255};
    const std::string file = MakeJpeg(2, 2, 3, [&](int x, int y) {
        return y == 0 ? (x == 0 ? topLeft : topRight) : (x == 0 ? bottomLeft : bottomRight);
    });
    TPicture pic;
    ASSERT_TRUE(Decode(file, pic));
    EXPECT_EQ(pic.width, 2);
    EXPECT_EQ(pic.height, 2);
    EXPECT_EQ(pic.channels, 4);
    // 2 x 2 pixels of 4 bytes. ASSERT stops the test here, because the checks below index up to
    // byte 15.
    ASSERT_EQ(pic.pixels.size(), 16u);
    ExpectNear(&pic.pixels[0], bottomLeft, 12);
    ExpectNear(&pic.pixels[4], bottomRight, 12);
    ExpectNear(&pic.pixels[8], topLeft, 12);
    ExpectNear(&pic.pixels[12], topRight, 12);
}

TEST(JpegDecode, GreyscaleBecomesGreyRgba) {
    auto grey = [](int x, int y) {
        // The largest value is 7 * 30 + 4 * 2 = 218, so nothing wraps. Top and bottom rows differ
        // by 8, more than the tolerance of 3, so rows in the wrong order would fail.
        uint8_t v = static_cast<uint8_t>(x * 30 + y * 2);
        return Rgba{v, v, v};
    };
    TPicture pic;
    ASSERT_TRUE(Decode(MakeJpeg(8, 5, 1, grey), pic));
    ASSERT_EQ(pic.channels, 4);
    const std::vector<uint8_t> expected = ExpectedPixels(8, 5, 4, grey);
    ASSERT_EQ(pic.pixels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i += 4) {
        EXPECT_EQ(pic.pixels[i], pic.pixels[i + 1]);
        EXPECT_EQ(pic.pixels[i], pic.pixels[i + 2]);
        EXPECT_NEAR(pic.pixels[i], expected[i], 3) << "pixel " << i / 4;
        EXPECT_EQ(pic.pixels[i + 3], 255);
    }
}

// Anything the library rejects comes back as false; the process goes on and the caller's
// picture is untouched.
TEST(JpegDecode, RefusedFiles) {
    const std::string good = MakeJpeg(16, 16, 3, Pattern);
    // One pixel past the widest accepted picture; the height of 1 keeps the file small.
    const std::string wide = MakeJpeg(16385, 1, 1, Pattern);
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not a JPEG", "BM this is no JPEG at all"},
        {"start-of-image marker only", good.substr(0, 2)},
        {"ends in the headers", good.substr(0, 100)},
        {"wider than 16384", wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPicture pic;
        // A marker value: if a failing decode wrote to the picture, 77 would be gone.
        pic.width = 77;
        EXPECT_FALSE(Decode(c.file, pic));
        EXPECT_EQ(pic.width, 77);
    }
}

// Data cut short inside the scan is libjpeg's to patch up: a picture of the full size.
TEST(JpegDecode, TruncatedScanStillGivesWholePicture) {
    const std::string good = MakeJpeg(64, 64, 3, Pattern);
    TPicture pic;
    // The cut must fall after the headers, because a file that ends inside them is refused, as
    // RefusedFiles shows.
    ASSERT_TRUE(Decode(good.substr(0, good.size() * 2 / 3), pic));
    EXPECT_EQ(pic.pixels.size(), 64u * 64u * 4u);
}

} // namespace
