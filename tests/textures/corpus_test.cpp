// The decoders on real files from other projects: a cross-check against stb_image, the
// reference pictures shipped with the files, and the traps the files hold.

#include "plugins/meshvault/texture_decode.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

using testing_support::CorpusDir;
using testing_support::ReadFile;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Our decoder for the file's extension, without messages.
bool DecodeFile(const fs::path& path, TPicture& pic) {
    const std::string bytes = ReadFile(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::string ext = Lower(path.extension().string());
    if (ext == ".bmp") {
        return DecodeBmp(data, bytes.size(), pic) == TBmpResult::Ok;
    }
    if (ext == ".tga") {
        return DecodeTga(data, bytes.size(), pic) == TTgaResult::Ok;
    }
    if (ext == ".png") {
        return DecodePng(data, bytes.size(), pic);
    }
    return DecodeJpeg(data, bytes.size(), pic);
}

// stb's decode as RGBA, rows turned to our bottom-up order.
bool StbDecode(const fs::path& path, TPicture& pic) {
    const std::string bytes = ReadFile(path);
    int w = 0, h = 0, n = 0;
    stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (rgba == nullptr) {
        return false;
    }
    pic.width = w;
    pic.height = h;
    pic.channels = 4;
    pic.pixels.resize(size_t(w) * h * 4);
    for (int r = 0; r < h; ++r) {
        std::copy_n(rgba + size_t(h - 1 - r) * w * 4, size_t(w) * 4,
                    pic.pixels.begin() + size_t(r) * w * 4);
    }
    stbi_image_free(rgba);
    return true;
}

struct Difference {
    int max = 0;
    double mean = 0;
};

// Compares colour everywhere, and alpha where ours has any. `ours` may be RGB or RGBA,
// `theirs` is RGBA.
Difference Compare(const TPicture& ours, const TPicture& theirs) {
    Difference d;
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    if (ours.width != theirs.width || ours.height != theirs.height) {
        d.max = 256;
        return d;
    }
    double total = 0;
    size_t count = 0;
    const size_t pixels = size_t(ours.width) * ours.height;
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < ours.channels; ++c) {
            int diff = std::abs(int(ours.pixels[i * ours.channels + c]) - theirs.pixels[i * 4 + c]);
            d.max = std::max(d.max, diff);
            total += diff;
            ++count;
        }
    }
    d.mean = count ? total / count : 0;
    return d;
}

std::vector<fs::path> PicturesUnder(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string ext = Lower(e.path().extension().string());
        if (e.is_regular_file() &&
            (ext == ".bmp" || ext == ".tga" || ext == ".jpg" || ext == ".png")) {
            out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TPicture Decoded(const std::string& relative) {
    TPicture pic;
    EXPECT_TRUE(DecodeFile(CorpusDir() / relative, pic)) << relative;
    return pic;
}

TPicture Mirrored(const TPicture& pic) {
    TPicture out = pic;
    const size_t c = pic.channels;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            std::copy_n(pic.pixels.begin() + (size_t(y) * pic.width + x) * c, c,
                        out.pixels.begin() + (size_t(y) * pic.width + pic.width - 1 - x) * c);
        }
    }
    return out;
}

// Files where stb_image is the one that is wrong; each is checked against its reference
// picture below instead.
const char* const kStbDisagrees[] = {
    "bmp/q/pal8os2sp.bmp", // stb misreads the short OS/2 colour table
};

// Every file both decoders accept gives the same picture: exactly for BMP and TGA, within a few
// levels for JPEG (the two inverse DCTs and upsamplers differ).
TEST(TextureCorpus, SamePixelsAsStbImage) {
    QUORIN_REQUIRE_CORPUS();
    int compared = 0;
    for (const char* folder : {"bmp/g", "bmp/q", "tga", "jpeg", "3ds"}) {
        for (const fs::path& path : PicturesUnder(CorpusDir() / folder)) {
            const std::string relative = path.lexically_relative(CorpusDir()).string();
            if (std::find(std::begin(kStbDisagrees), std::end(kStbDisagrees), relative) !=
                std::end(kStbDisagrees)) {
                continue;
            }
            SCOPED_TRACE(relative);
            TPicture ours, theirs;
            if (!DecodeFile(path, ours) || !StbDecode(path, theirs)) {
                continue;
            }
            const Difference d = Compare(ours, theirs);
            if (Lower(path.extension().string()) == ".jpg") {
                EXPECT_LE(d.max, 8);
                EXPECT_LT(d.mean, 0.5);
            } else {
                EXPECT_EQ(d.max, 0);
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 70);
}

// What a texture may be built from decodes; what the readers refuse is only what they mean to
// refuse (RLE and 16-bit BMPs, 12-bit and CMYK JPEGs).
TEST(TextureCorpus, FilesInScopeDecode) {
    QUORIN_REQUIRE_CORPUS();
    const std::vector<std::string> refused = {
        "bmp/g/pal4rle.bmp",
        "bmp/g/pal8rle.bmp",
        "bmp/g/rgb16-565.bmp",
        "bmp/g/rgb16-565pal.bmp",
        "bmp/g/rgb16.bmp",
        "bmp/g/rgb16bfdef.bmp",
        "jpeg/libjpeg-turbo/monkey12.jpg",
        "jpeg/pillow/pil_sample_cmyk.jpg",
    };
    int decoded = 0;
    for (const char* folder : {"bmp/g", "jpeg", "3ds"}) {
        for (const fs::path& path : PicturesUnder(CorpusDir() / folder)) {
            const std::string relative = path.lexically_relative(CorpusDir()).string();
            TPicture pic;
            const bool expected =
                std::find(refused.begin(), refused.end(), relative) == refused.end();
            EXPECT_EQ(DecodeFile(path, pic), expected) << relative;
            decoded += expected;
        }
    }
    for (const char* tga : {"image-rs/encoding/black_white.tga",
                            "image-rs/testsuite/bottom_left.tga",
                            "image-rs/testsuite/bottom_right.tga",
                            "image-rs/testsuite/ctc24.tga",
                            "image-rs/testsuite/top_left.tga",
                            "image-rs/testsuite/top_right.tga",
                            "image-rs/testsuite/utc24.tga",
                            "image-rs/testsuite/utc32.tga",
                            "pillow-common/200x32_rgb_bl_raw.tga",
                            "pillow-common/200x32_rgb_bl_rle.tga",
                            "pillow-common/200x32_rgb_tl_raw.tga",
                            "pillow-common/200x32_rgb_tl_rle.tga",
                            "pillow-common/200x32_rgba_bl_raw.tga",
                            "pillow-common/200x32_rgba_bl_rle.tga",
                            "pillow-common/200x32_rgba_tl_raw.tga",
                            "pillow-common/200x32_rgba_tl_rle.tga",
                            "pillow-extra/rgb32rle.tga",
                            "pillow-extra/rgb32rle_bottom_right.tga",
                            "pillow-extra/rgb32rle_top_right.tga",
                            "pillow-extra/tga_id_field.tga"}) {
        TPicture pic;
        EXPECT_TRUE(DecodeFile(CorpusDir() / "tga" / tga, pic)) << tga;
    }
    EXPECT_GE(decoded, 40);
}

// The pictures the files' own projects give as correct.
TEST(TextureCorpus, MatchesReferencePictures) {
    QUORIN_REQUIRE_CORPUS();
    const std::pair<const char*, const char*> cases[] = {
        {"bmp/g/pal1.bmp", "bmp/html/pal1.png"},
        {"bmp/g/pal1wb.bmp", "bmp/html/pal1.png"},
        {"bmp/g/pal4.bmp", "bmp/html/pal4.png"},
        {"bmp/g/pal8.bmp", "bmp/html/pal8.png"},
        {"bmp/g/pal8-0.bmp", "bmp/html/pal8.png"},
        {"bmp/g/pal8os2.bmp", "bmp/html/pal8.png"},
        {"bmp/q/pal8os2sp.bmp", "bmp/html/pal8.png"},
        {"bmp/g/pal8topdown.bmp", "bmp/html/pal8.png"},
        {"bmp/g/pal8v4.bmp", "bmp/html/pal8.png"},
        {"bmp/g/pal8v5.bmp", "bmp/html/pal8.png"},
        {"bmp/q/pal8offs.bmp", "bmp/html/pal8.png"},
        {"bmp/q/pal8oversizepal.bmp", "bmp/html/pal8.png"},
        {"bmp/g/pal8w126.bmp", "bmp/html/pal8w126.png"},
        {"bmp/q/pal2.bmp", "bmp/html/pal2.png"},
        {"bmp/g/rgb24.bmp", "bmp/html/rgb24.png"},
        {"bmp/g/rgb24pal.bmp", "bmp/html/rgb24.png"},
        {"bmp/g/rgb32.bmp", "bmp/html/rgb24.png"},
        {"bmp/g/rgb32bf.bmp", "bmp/html/rgb24.png"},
        {"bmp/q/rgb32fakealpha.bmp", "bmp/html/rgb24.png"},
        {"bmp/q/rgb32-xbgr.bmp", "bmp/html/rgb24.png"},
        {"tga/image-rs/testsuite/ctc24.tga", "tga/image-rs/reference/ctc24.tga.png"},
        {"tga/image-rs/testsuite/utc24.tga", "tga/image-rs/reference/utc24.tga.png"},
        {"tga/image-rs/testsuite/utc32.tga", "tga/image-rs/reference/utc32.tga.png"},
        {"tga/image-rs/testsuite/bottom_left.tga", "tga/image-rs/reference/bottom_left.tga.png"},
        {"tga/image-rs/testsuite/top_left.tga", "tga/image-rs/reference/top_left.tga.png"},
        {"tga/pillow-common/200x32_rgb_tl_raw.tga", "tga/pillow-common/200x32_rgb.png"},
        {"tga/pillow-common/200x32_rgb_bl_rle.tga", "tga/pillow-common/200x32_rgb.png"},
        {"tga/pillow-common/200x32_rgba_tl_raw.tga", "tga/pillow-common/200x32_rgba.png"},
        {"tga/pillow-common/200x32_rgba_bl_rle.tga", "tga/pillow-common/200x32_rgba.png"},
    };
    for (const auto& [file, reference] : cases) {
        SCOPED_TRACE(file);
        TPicture expected;
        ASSERT_TRUE(StbDecode(CorpusDir() / reference, expected)) << reference;
        EXPECT_EQ(Compare(Decoded(file), expected).max, 0);
    }
}

TEST(TextureCorpus, Traps) {
    QUORIN_REQUIRE_CORPUS();
    // Origins: every file arrives upright. Right-origin files flip rows only, so they are the
    // mirror image of the picture their project expects.
    for (const char* name : {"bottom_right", "top_right"}) {
        SCOPED_TRACE(name);
        TPicture expected;
        ASSERT_TRUE(StbDecode(
            CorpusDir() / "tga/image-rs/reference" / (std::string(name) + ".tga.png"), expected));
        EXPECT_EQ(Compare(Mirrored(Decoded(std::string("tga/image-rs/testsuite/") + name + ".tga")),
                          expected)
                      .max,
                  0);
    }
    // Named "raw" but run-length: decided by the header.
    EXPECT_EQ(Decoded("tga/pillow-common/200x32_rgb_tl_raw.tga").pixels,
              Decoded("tga/pillow-common/200x32_rgb_bl_raw.tga").pixels);
    // Arithmetic coding decodes to the same pixels as its Huffman-coded twin.
    EXPECT_EQ(Decoded("jpeg/libjpeg-turbo/testimgari.jpg").pixels,
              Decoded("jpeg/libjpeg-turbo/testimgint.jpg").pixels);
    // The jeep's texture is progressive; the truncated progressive file gives what is there.
    const TPicture jeep = Decoded("3ds/assimp-models-nonbsd/jeep1.jpg");
    EXPECT_EQ(jeep.width, 512);
    EXPECT_EQ(jeep.height, 512);
    EXPECT_EQ(Decoded("jpeg/pillow/truncated_jpeg.jpg").width, 100);
}

// The suite's bad files are refused without reading outside the file (the sanitizer build
// watches). Five have their flaw only in fields a reader needs not consult (sizes of file and
// data, densities, planes); they are the plain 1-bit picture and decode as such.
TEST(TextureCorpus, BadBmpSuite) {
    QUORIN_REQUIRE_CORPUS();
    const std::vector<std::string> harmless = {"badbitssize.bmp", "baddens1.bmp", "baddens2.bmp",
                                               "badfilesize.bmp", "badplanes.bmp"};
    const TPicture plain = Decoded("bmp/g/pal1.bmp");
    int files = 0;
    for (const fs::path& path : PicturesUnder(CorpusDir() / "bmp/b")) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        TPicture pic;
        const bool decoded = DecodeFile(path, pic);
        const bool isHarmless = std::find(harmless.begin(), harmless.end(), name) != harmless.end();
        EXPECT_EQ(decoded, isHarmless);
        if (decoded) {
            EXPECT_EQ(pic.pixels, plain.pixels);
        }
        ++files;
    }
    EXPECT_EQ(files, 20);
}

} // namespace
