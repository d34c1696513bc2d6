// PNG decoding on pictures written in code with libpng: exact pixels in our row order, alpha
// only where the file has it, and damaged or cut files refused without reading past them.

#include "picture_fixtures.h"
#include "plugins/meshvault/texture_decode.h"

#include <gtest/gtest.h>

namespace {

using namespace picture_fixtures;

bool Decode(const std::string& file, TPicture& pic) {
    const std::vector<uint8_t> bytes = Bytes(file);
    return DecodePng(bytes.data(), bytes.size(), pic);
}

TEST(PngDecode, RgbAndRgbaPixelsBottomRowFirst) {
    for (const int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        // Alpha that varies, so that a dropped or premultiplied alpha shows.
        const PixelFn fn = [](int x, int y) {
            Rgba p = Pattern(x, y);
            p.a = static_cast<uint8_t>(40 * x + 7 * y);
            return p;
        };
        TPicture pic;
        ASSERT_TRUE(Decode(MakePng(5, 3, channels, fn), pic));
        EXPECT_EQ(pic.width, 5);
        EXPECT_EQ(pic.height, 3);
        EXPECT_EQ(pic.channels, channels);
        EXPECT_EQ(pic.pixels, ExpectedPixels(5, 3, channels, fn));
    }
}

// Every prefix of a file that ends before its pixel data does is refused (never a picture from
// half the data), and so is a file whose pixels are damaged; the output is left alone. Only the
// closing 12-byte end chunk may be missing.
TEST(PngDecode, CutAndDamagedFilesAreRefused) {
    const std::string whole = MakePng(16, 16, 3, Pattern);
    ASSERT_GT(whole.size(), 12u);
    TPicture full;
    ASSERT_TRUE(Decode(whole, full));
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        TPicture pic;
        pic.width = 77;
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + size);
        if (DecodePng(bytes.data(), bytes.size(), pic)) {
            EXPECT_GE(size, whole.size() - 12);
            EXPECT_EQ(pic.pixels, full.pixels);
        } else {
            EXPECT_EQ(pic.width, 77);
        }
    }
    std::string damaged = whole;
    damaged[damaged.size() / 2] ^= 0x55; // inside the compressed pixels: their checksum fails
    TPicture pic;
    EXPECT_FALSE(Decode(damaged, pic));
    EXPECT_FALSE(Decode("\x89PNG\r\n\x1a\n", pic));
}

} // namespace
