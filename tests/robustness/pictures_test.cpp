// The picture decoders on damaged input: every file of the bad-BMP suite, every prefix of real
// TGA files, and JPEG files a decoder has to refuse. Every call must end with a result, stay
// inside its buffer (the sanitizer build checks that) and, when it succeeds, hand back a
// picture that agrees with its size.
#include "common/message.h"
#include "plugins/meshvault/texture_decode.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::CorpusDir;
using testing_support::ReadFile;

// The first `size` bytes of `bytes` in a buffer of exactly that size.
std::unique_ptr<uint8_t[]> Prefix(const std::string& bytes, size_t size) {
    auto buffer = std::make_unique<uint8_t[]>(size);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), buffer.get());
    return buffer;
}

void ExpectSane(const TPicture& picture) {
    EXPECT_GE(picture.width, 1);
    EXPECT_LE(picture.width, kMaxPictureSide);
    EXPECT_GE(picture.height, 1);
    EXPECT_LE(picture.height, kMaxPictureSide);
    EXPECT_TRUE(picture.channels == 3 || picture.channels == 4) << picture.channels;
    EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) *
                                         static_cast<size_t>(picture.height) *
                                         static_cast<size_t>(picture.channels));
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The bad-BMP suite: damaged headers, sizes, palettes and run-length data. Each file is decoded
// from memory and read as the texture loader reads it: a refusal shows exactly one message.
TEST(RobustnessBmp, EveryFileOfTheBadSuiteEndsCleanly) {
    QUORIN_REQUIRE_CORPUS();
    const std::vector<fs::path> files = FilesIn(CorpusDir() / "bmp" / "b");
    ASSERT_GE(files.size(), 10u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = ReadFile(file);
        TPicture picture;
        if (DecodeBmp(Prefix(bytes, bytes.size()).get(), bytes.size(), picture) == TBmpResult::Ok) {
            ExpectSane(picture);
        }
        testing_support::MessageCapture messages;
        TPicture loaded;
        const bool ok = LoadPicture(file.string(), false, loaded);
        EXPECT_EQ(messages.Messages().size(), ok ? 0u : 1u);
        if (ok) {
            ExpectSane(loaded);
        }
    }
}

// Every prefix fails, with a short header or short data, until the picture is complete; from
// there on (a TGA 2.0 footer may follow) every prefix gives the whole file's picture.
TEST(RobustnessTga, EveryPrefixOfRealFilesIsShortUntilThePictureIsComplete) {
    QUORIN_REQUIRE_CORPUS();
    // 32-bit run-length with packets across rows, 24-bit run-length, 24- and 32-bit plain.
    const char* const files[] = {
        "tga/image-rs/testsuite/bottom_left.tga",
        "tga/image-rs/testsuite/ctc24.tga",
        "tga/pillow-common/200x32_rgb_bl_raw.tga",
        "tga/pillow-common/200x32_rgba_tl_raw.tga",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string whole = ReadFile(CorpusDir() / name);
        TPicture full;
        ASSERT_EQ(DecodeTga(Prefix(whole, whole.size()).get(), whole.size(), full), TTgaResult::Ok);
        bool complete = false;
        for (size_t size = 0; size < whole.size(); ++size) {
            TPicture picture;
            const TTgaResult result = DecodeTga(Prefix(whole, size).get(), size, picture);
            if (result == TTgaResult::Ok) {
                complete = true;
                ExpectSane(picture);
                EXPECT_TRUE(picture.pixels == full.pixels) << size;
            } else {
                EXPECT_FALSE(complete) << "refused after a shorter prefix decoded: " << size;
                EXPECT_EQ(result, size < 18 ? TTgaResult::ShortHeader : TTgaResult::ShortData)
                    << size;
            }
            if (HasFailure()) {
                FAIL() << "first failure at prefix " << size;
            }
        }
    }
}

// Files a JPEG texture reader has to refuse or may decode only in part: arithmetic coding,
// 12-bit samples, CMYK, a progressive file cut short. None may end the process.
TEST(RobustnessJpeg, HardFilesEndWithAResult) {
    QUORIN_REQUIRE_CORPUS();
    const char* const files[] = {
        "jpeg/libjpeg-turbo/testimgari.jpg", "jpeg/libjpeg-turbo/monkey12.jpg",
        "jpeg/pillow/pil_sample_cmyk.jpg",   "jpeg/pillow/truncated_jpeg.jpg",
        "jpeg/pillow/jpeg_ff00_header.jpg",  "jpeg/pillow/junk_jpeg_header.jpg",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string whole = ReadFile(CorpusDir() / name);
        // The whole file and a cut through its header and its first scan.
        for (size_t size : {whole.size(), whole.size() / 2, size_t{200}, size_t{2}}) {
            TPicture picture;
            if (DecodeJpeg(Prefix(whole, size).get(), size, picture)) {
                ExpectSane(picture);
            }
        }
    }
}

} // namespace
