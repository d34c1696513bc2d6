// Texture decoding: our BMP, TGA and JPEG decoders against stb_image, on every corpus picture
// both accept and on a generated 2048 x 2048 picture of each format.
//
// Series:
//   ours  DecodeBmp / DecodeTga / DecodeJpeg on the bytes in memory: bottom row first, as the
//         GL upload wants it; JPEG always as RGBA.
//   peer  stbi_load_from_memory with the file's own channel count (JPEG as RGB) and stb's own
//         row order (top row first; no flip asked for, which would cost stb a pass).
#include "bench/bench_common.h"

#include "plugins/meshvault/texture_decode.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tag picks the decoder in DecodeOurs and, through FormatName, the table a corpus picture is
// listed in. DecodePeer never looks at it, because stb_image recognises the format from the bytes.
enum class Format { Bmp, Tga, Jpeg };

// Holds the whole encoded file, so the timed loops decode from memory and never touch the disk.
struct PictureCase {
    std::string name;
    Format format;
    std::vector<uint8_t> bytes;
};

// Reduces the three decoders' different success reports to one bool, so that corpus filtering and
// timing share the same call.
bool DecodeOurs(const PictureCase& c, TPicture& out) {
    switch (c.format) {
    case Format::Bmp:
        return DecodeBmp(c.bytes.data(), c.bytes.size(), out) == TBmpResult::Ok;
    case Format::Tga:
        return DecodeTga(c.bytes.data(), c.bytes.size(), out) == TTgaResult::Ok;
    case Format::Jpeg:
        return DecodeJpeg(c.bytes.data(), c.bytes.size(), out);
    }
    return false;
}

bool DecodePeer(const PictureCase& c) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // stb takes the length as an int, so a picture must stay below 2 GiB. The final 0 keeps the
    // file's own channel count.
    stbi_uc* pixels = stbi_load_from_memory(c.bytes.data(), static_cast<int>(c.bytes.size()),
                                            &width, &height, &channels, 0);
    benchmark::DoNotOptimize(pixels);
    // The result is taken before the free; stbi_image_free accepts the null pointer of a refused
    // picture.
    const bool ok = pixels != nullptr;
    stbi_image_free(pixels);
    return ok;
}

const char* FormatName(Format format) {
    switch (format) {
    case Format::Bmp:
        return "bmp";
    case Format::Tga:
        return "tga";
    case Format::Jpeg:
        return "jpeg";
    }
    return "";
}

// Corpus pictures of the three formats that both decoders accept.
std::vector<PictureCase> CorpusPictures() {
    std::vector<PictureCase> cases;
    const struct {
        const char* folder;
        Format format;
        std::vector<std::string> extensions;
    } folders[] = {{"bmp", Format::Bmp, {".bmp"}},
                   {"tga", Format::Tga, {".tga"}},
                   {"jpeg", Format::Jpeg, {".jpg", ".jpeg"}}};
    for (const auto& folder : folders) {
        const fs::path root = bench::CorpusDir() / folder.folder;
        // A format whose folder is absent adds no cases, and the other formats still run.
        if (!fs::is_directory(root)) {
            continue;
        }
        std::vector<PictureCase> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string extension = entry.path().extension().string();
            // Extensions are compared in lower case, so "A.BMP" matches ".bmp". The cast to
            // unsigned char keeps negative char values out of tolower, where they would be
            // undefined.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!entry.is_regular_file() ||
                std::find(folder.extensions.begin(), folder.extensions.end(), extension) ==
                    folder.extensions.end()) {
                continue;
            }
            PictureCase c{std::string(folder.folder) + "/" +
                              fs::relative(entry.path(), root).string(),
                          folder.format, bench::ReadBytes(entry.path())};
            TPicture picture;
            // Each picture is decoded once by both sides before any timing, so a timed loop never
            // measures an early refusal.
            if (DecodeOurs(c, picture) && DecodePeer(c)) {
                found.push_back(std::move(c));
            }
        }
        // Directory iteration has no fixed order. Sorting within each folder gives a stable list
        // and keeps the formats grouped as bmp, tga, jpeg.
        std::sort(found.begin(), found.end(),
                  [](const PictureCase& a, const PictureCase& b) { return a.name < b.name; });
        std::move(found.begin(), found.end(), std::back_inserter(cases));
    }
    return cases;
}

// A picture with smooth gradients and fine detail, so JPEG has real work to do: red, green,
// blue per pixel, top row first.
constexpr int kSide = 2048;
// The seed is fixed and the unsigned arithmetic wraps, so every run produces the same picture.
std::vector<uint8_t> TestPattern() {
    std::vector<uint8_t> rgb(size_t{kSide} * kSide * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * kSide + x) * 3];
            // Dividing by 8 fits the 2048 positions into one byte: x = 2047 gives 255.
            p[0] = static_cast<uint8_t>(x / 8);
            p[1] = static_cast<uint8_t>(y / 8);
            // The pattern adds at most 63 and the noise at most 31, so the sum peaks at 94 and
            // never wraps.
            p[2] = static_cast<uint8_t>(((x ^ y) & 0x3F) + ((noise >> 24) & 0x1F));
        }
    }
    return rgb;
}

// Appends the lowest byte first: 2048 in two bytes becomes 0x00, 0x08. At most four bytes may be
// asked for, since a shift by 32 is undefined.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// 24-bit bottom-up BMP with a 40-byte information header.
std::vector<uint8_t> MakeBmp(const std::vector<uint8_t>& rgb) {
    // BMP rows are padded to a multiple of 4 bytes. Here 2048 * 3 = 6144 needs no padding, but
    // another kSide might, and the pixel loop writes none.
    const uint32_t rowBytes = kSide * 3; // already a multiple of 4
    std::vector<uint8_t> out = {'B', 'M'};
    PutLe(out, 54 + rowBytes * kSide, 4);
    PutLe(out, 0, 4);
    // Pixels start after the 14-byte file header and the 40-byte information header.
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, kSide, 4);
    PutLe(out, kSide, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    // The fields so far fill 16 of the header's 40 bytes; these 24 zero bytes complete it, the
    // first four meaning no compression.
    for (int i = 0; i < 6; ++i) {
        PutLe(out, 0, 4);
    }
    // A positive height means bottom row first, so the top-first source is walked backwards. Each
    // pixel is stored blue, green, red.
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * kSide + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    }
    return out;
}

// 24-bit uncompressed TGA (type 2), bottom origin.
std::vector<uint8_t> MakeTga(const std::vector<uint8_t>& rgb) {
    // These 12 bytes, two sizes of 2 bytes, the depth and the descriptor make up the 18-byte TGA
    // header.
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLe(out, kSide, 2);
    PutLe(out, kSide, 2);
    out.push_back(24);
    // A zero descriptor means no alpha bits and a bottom-left origin, which matches the row order
    // of the loop below.
    out.push_back(0);
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * kSide + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    }
    return out;
}

// Baseline JPEG, quality 90, libjpeg's default 4:2:0 sampling.
std::vector<uint8_t> MakeJpeg(const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // A null buffer of size 0 makes jpeg_mem_dest allocate with malloc and grow as needed; the
    // caller owns the result, hence the free below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    // Must be set before jpeg_set_defaults, which derives the JPEG's colour space from it.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t{cinfo.next_scanline} * kSide * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Buffer and size are final only after this call, so the copy has to come later.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The lambdas keep a reference to the case and run only in RunSpecifiedBenchmarks, so the case
// must stay at the same address until then.
void Register(const PictureCase& c, const char* table) {
    benchmark::RegisterBenchmark((std::string(table) + "/ours/" + c.name).c_str(),
                                 [&c](benchmark::State& state) {
                                     for (auto _ : state) {
                                         // A fresh picture per iteration counts our allocation in
                                         // the time, as stb's own allocation and free are counted
                                         // in DecodePeer.
                                         TPicture picture;
                                         benchmark::DoNotOptimize(DecodeOurs(c, picture));
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(table) + "/peer/" + c.name).c_str(),
                                 [&c](benchmark::State& state) {
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(DecodePeer(c));
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Both vectors must be complete before Register is called: growing one later could move its
    // elements and leave the registered references dangling.
    static std::vector<PictureCase> corpus = CorpusPictures();
    const std::vector<uint8_t> rgb = TestPattern();
    static std::vector<PictureCase> large = {
        {"2048x2048 24-bit BMP", Format::Bmp, MakeBmp(rgb)},
        {"2048x2048 24-bit TGA", Format::Tga, MakeTga(rgb)},
        {"2048x2048 JPEG q90 4:2:0", Format::Jpeg, MakeJpeg(rgb)},
    };
    for (const PictureCase& c : large) {
        Register(c, "decode-2048");
    }
    for (const PictureCase& c : corpus) {
        Register(c, (std::string("decode-") + FormatName(c.format)).c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
