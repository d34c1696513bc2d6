// Picture decoders for the model plug-in's textures: BMP, JPEG, PNG and TGA bytes to plain pixels.
// Nothing here includes GL or SDL; textures.h adds the upload.
//
// Every decoder hands back a TPicture: rows from the bottom of the picture to the top (the
// first row is where texture coordinate t = 0 lies), pixels left to right, tightly packed,
// 3 bytes red, green, blue or 4 bytes red, green, blue, alpha.
//
// What is decoded, and what is deliberately refused:
// - BMP: 12-byte (OS/2 1.x) and 40/52/56/108/124-byte information headers; 1-, 2-, 4- and
//   8-bit colour-mapped and 24-bit uncompressed pictures; 32-bit pictures either plain or with
//   bit-field masks that each select 8 adjacent bits. Plain 32-bit pictures come out as RGB (the
//   fourth byte is unused there); masked ones keep their alpha when a mask declares one. Rows
//   are read from the pixel-data offset, padded to 4 bytes, top-down when the height is
//   negative. RLE, 16-bit, 64-bit, other masks, embedded JPEG/PNG and the OS/2 2.x header are
//   refused.
// - TGA: true-colour pictures (type 2 uncompressed, 10 run-length) of 24 or 32 bits. The
//   image-ID field is skipped; a top origin (descriptor bit 5) flips the rows so every picture
//   arrives upright; a right origin is not mirrored. The fourth byte of a 32-bit pixel is the
//   alpha. Run-length packets may cross row ends but not the end of the picture or the data.
// - JPEG: whatever libjpeg-turbo decodes to RGB (baseline, extended, progressive, arithmetic,
//   greyscale as grey RGB); always RGBA with alpha 255. 12-bit and CMYK/YCCK files are refused.
// - PNG: whatever libpng reads (every colour type and depth, palettes, interlacing), as 8-bit
//   RGB, or RGBA when the file has alpha or a transparent palette entry.
//
// Every picture has sides of 1 to kMaxPictureSide pixels and at most the caller's pixel budget
// (kMaxPicturePixels unless the caller gives less); anything else is refused from its header,
// before a buffer is allocated for its pixels, so buffer sizes never overflow and a few hundred
// bytes claiming a giant picture cost nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxPictureSide = 16384;
// 8192 x 8192: far beyond any texture a demo uses (256 MB as RGBA before the mipmaps).
constexpr uint64_t kMaxPicturePixels = uint64_t{8192} * 8192;
// The largest picture file read: a 32-bit BMP of kMaxPicturePixels with room for its headers.
constexpr uint64_t kMaxPictureFileBytes = kMaxPicturePixels * 4 + (uint64_t{1} << 20);

// How many pixels one decode may produce. A decoder that meets a picture declaring more refuses
// it before allocating its pixels, sets `exceeded` and records the declared size.
struct TPixelBudget {
    uint64_t maxPixels = kMaxPicturePixels;
    bool exceeded = false;
    uint32_t width = 0; // the refused picture's declared size
    uint32_t height = 0;
    // True (and the refusal recorded) when width x height is above maxPixels. Sides are at most
    // 32 bits, so the product cannot overflow.
    bool Refuses(uint64_t pictureWidth, uint64_t pictureHeight) {
        if (pictureWidth * pictureHeight <= maxPixels) {
            return false;
        }
        exceeded = true;
        width = static_cast<uint32_t>(pictureWidth);
        height = static_cast<uint32_t>(pictureHeight);
        return true;
    }
};

struct TPicture {
    int width = 0;
    int height = 0;
    int channels = 0;            // 3 = RGB (GL_RGB), 4 = RGBA (GL_RGBA)
    std::vector<uint8_t> pixels; // width * height * channels bytes, bottom row first
};

// Turns blue, green, red[, alpha] into red, green, blue[, alpha] for `pixelCount` pixels of
// `bytesPerPixel` (3 or 4) bytes, in place.
void SwapRedBlue(uint8_t* pixels, size_t pixelCount, int bytesPerPixel = 3);
// Writes one stored pixel (blue, green, red[, alpha]) of `bytesPerPixel` (3 or 4) bytes to `dst`
// as red, green, blue[, alpha]. Inline: the BMP and TGA decoders call it once per pixel.
inline void CopyPixelSwapped(uint8_t* dst, const uint8_t* src, int bytesPerPixel) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    if (bytesPerPixel == 4) {
        dst[3] = src[3];
    }
}

enum class TBmpResult {
    Ok,
    ShortHeader,  // the file ends inside its headers
    ShortPalette, // the colour table the header declares runs past the end
    ShortPixels,  // the pixel rows run past the end
    Unsupported,  // a kind of BMP this reader refuses, or nonsense sizes, indices or offsets
    TooLarge,     // more pixels than the budget allows
};
// `budget` null: kMaxPicturePixels.
TBmpResult DecodeBmp(const uint8_t* data, size_t size, TPicture& out,
                     TPixelBudget* budget = nullptr);

enum class TTgaResult {
    Ok,
    ShortHeader,  // fewer than the 18 header bytes
    BadImageType, // image type neither 2 nor 10
    ColourMapped, // colour-map type not 0
    BadDepth,     // pixel depth neither 24 nor 32
    BadSize,      // a side of 0 or above kMaxPictureSide
    ShortData,    // pixel data or run-length packets end before the picture is complete
    RunOverflow,  // a run-length packet runs past the last pixel
    TooLarge,     // more pixels than the budget allows
};
TTgaResult DecodeTga(const uint8_t* data, size_t size, TPicture& out,
                     TPixelBudget* budget = nullptr);

// False for anything libpng refuses (damaged, cut short), for sides above kMaxPictureSide, and
// for more pixels than the budget allows (then `budget->exceeded` is set; judged from the
// header). RGB, or RGBA when the file has alpha. Writes nothing to the console.
bool DecodePng(const uint8_t* data, size_t size, TPicture& out, TPixelBudget* budget = nullptr);

// False for anything libjpeg-turbo refuses, for sides above kMaxPictureSide, and for more pixels
// than the budget allows (then `budget->exceeded` is set; judged from the header, before the
// decoder allocates its image buffers, progressive ones included). Never ends the process and
// writes nothing to the console.
bool DecodeJpeg(const uint8_t* data, size_t size, TPicture& out, TPixelBudget* budget = nullptr);

// The resource store: named, typed byte blocks that stand for resources compiled into the
// plug-in's own library. The product registers none; tests fill it. Names are compared without
// regard to ASCII case, as resource names are on the platform the demos come from; types
// ("BMP", "JPEG", "TGA") exactly.
void RegisterTextureResource(const std::string& name, const std::string& type,
                             std::vector<uint8_t> bytes);
void ClearTextureResources();
// The block, or nullptr. The pointer stays valid until the store changes.
const std::vector<uint8_t>* FindTextureResource(const std::string& name, const std::string& type);
// The resource name that stands for a texture name: everything before its first ".".
std::string TextureResourceName(const std::string& name);

// Why a picture was not read: the loader's message box (its text and caption, fixed for each
// case; both empty for a name the loader does not take) and, for the diagnostic line, the reason
// in a few words ("not found", "cut short", "16384 x 16384 pixels; the limit is ...").
struct TPictureFailure {
    std::string text;
    std::string caption;
    std::string reason;
    bool tooLarge = false; // refused by the pixel budget
};

// The reader a name goes to, by its last four characters (".BMP", ".JPG", ".PNG", ".TGA" in any
// case).
enum class TPictureFormat { None, Bmp, Jpeg, Tga, Png };
TPictureFormat PictureFormatOf(const std::string& name);

// Reads and decodes a picture as the texture loader does, without the upload and without showing
// anything: from the file `name` (a project path: backslashes and letter case are mapped; regular
// files of at most kMaxPictureFileBytes only) or, with `fromResource`, from the resource store.
// At most `maxPixels` pixels. On failure returns false, fills `failure` and leaves `out` as it was.
bool ReadPicture(const std::string& name, bool fromResource, TPicture& out, uint64_t maxPixels,
                 TPictureFailure& failure);

// The same with the pixel limit kMaxPicturePixels, showing the loader's message box on failure;
// false with no message for a name no reader takes. For programs that decode without GL (tests,
// benchmarks); the plug-in loads its textures through its texture library.
bool LoadPicture(const std::string& name, bool fromResource, TPicture& out);
