// Sets lines of text in the bold sans font the loading screen uses (fontconfig's "Arial", which
// Debian maps to Liberation Sans) into a 1024 x 512 PNG for the showpiece's title and credits
// shaders. Red is the text's coverage, antialiased; green and blue are the same text blurred by
// about 6 and 18 pixels, a glow the shader can add without blurring at run time.
//
//   build/make-showpiece-text OUTPUT.png SIZE:TEXT [SIZE:TEXT ...]
//
// Each SIZE:TEXT is one line, SIZE its height in pixels; the lines are centred one under the
// other, the block centred in the picture.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 512;

struct TLine {
    int size;
    std::string text;
};

// Returns the file of fontconfig's nearest match to bold Arial, possibly another family, or an
// empty string, which main treats as no font found.
std::string FontFile() {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    // Both substitutions must precede FcFontMatch: the first applies the configured aliases, which
    // can lead Arial to an installed font, the second fills in unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// The advance of `text` at the face's current size, in pixels.
int Width(FT_Face face, const std::string& text) {
    int width = 0;
    for (unsigned char c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) {
            // Advances come in 64ths of a pixel; the fraction is dropped per glyph, as in Draw, so
            // this width equals the distance Draw's pen moves.
            width += static_cast<int>(face->glyph->advance.x >> 6);
        }
    }
    return width;
}

void Draw(FT_Face face, const std::string& text, int x, int baseline, std::vector<float>& out) {
    for (unsigned char c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        for (unsigned row = 0; row < glyph->bitmap.rows; ++row) {
            for (unsigned col = 0; col < glyph->bitmap.width; ++col) {
                const int px = x + glyph->bitmap_left + static_cast<int>(col);
                // bitmap_top counts upwards from the baseline while rows here count downwards,
                // hence the subtraction: baseline 295 and bitmap_top 70 put the glyph's first row
                // at 225.
                const int py = baseline - glyph->bitmap_top + static_cast<int>(row);
                if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) {
                    continue;
                }
                const float v = glyph->bitmap.buffer[row * glyph->bitmap.pitch + col] / 255.0f;
                float& cell = out[static_cast<size_t>(py) * kWidth + px];
                // The larger value wins because glyph boxes can overlap: an empty corner of one
                // must not erase its neighbour, and a sum could pass 1.
                cell = std::max(cell, v);
            }
        }
        x += static_cast<int>(glyph->advance.x >> 6);
    }
}

// A Gaussian-like blur of about `radius` pixels: three box blurs each way.
std::vector<float> Blur(std::vector<float> image, int radius) {
    std::vector<float> line(std::max(kWidth, kHeight));
    // Half-width of the box: radius 6 gives 3, a window of 7 pixels, and radius 18 gives 9, a
    // window of 19.
    const int box = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int count = dir == 0 ? kHeight : kWidth;
            const int length = dir == 0 ? kWidth : kHeight;
            for (int n = 0; n < count; ++n) {
                const auto at = [&](int i) -> float& {
                    return dir == 0 ? image[static_cast<size_t>(n) * kWidth + i]
                                    : image[static_cast<size_t>(i) * kWidth + n];
                };
                // The window around pixel 0. Pixels outside the picture count as zero while the
                // divisor stays the same, so values fall off towards the edges.
                double sum = 0;
                for (int i = -box; i <= box; ++i) {
                    sum += (i >= 0 && i < length) ? at(i) : 0.0f;
                }
                for (int i = 0; i < length; ++i) {
                    line[static_cast<size_t>(i)] = static_cast<float>(sum / (2 * box + 1));
                    // Sliding the window costs one subtraction and one addition whatever its size:
                    // with box 3, going from pixel 10 to 11 drops 7 and takes in 14.
                    const int leaving = i - box;
                    const int entering = i + box + 1;
                    sum -= (leaving >= 0 && leaving < length) ? at(leaving) : 0.0f;
                    sum += (entering < length) ? at(entering) : 0.0f;
                }
                // Copied back after the whole line is done, since the sliding sum still needs the
                // unblurred values behind it.
                for (int i = 0; i < length; ++i) {
                    at(i) = line[static_cast<size_t>(i)];
                }
            }
        }
    }
    return image;
}

bool WritePng(const char* path, const std::vector<float>& r, const std::vector<float>& g,
              const std::vector<float>& b) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failure in a later call frees its
    // structures, closes the file and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(kWidth * 3);
    const auto byte = [](float v) {
        return static_cast<png_byte>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            row[x * 3] = byte(r[i]);
            // Blurring thins out the strokes, so the glows are amplified, the wider one more, and
            // capped at full: 0.3 in g becomes 0.6, stored as 153.
            row[x * 3 + 1] = byte(std::min(1.0f, g[i] * 2.0f));
            row[x * 3 + 2] = byte(std::min(1.0f, b[i] * 3.0f));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-showpiece-text OUTPUT.png SIZE:TEXT [SIZE:TEXT ...]\n");
        return 64;
    }
    std::vector<TLine> lines;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // The first colon splits, so the text may hold more: 64:A:B gives size 64 and the text
        // A:B.
        const size_t colon = arg.find(':');
        if (colon == std::string::npos || std::atoi(arg.c_str()) <= 0) {
            std::fprintf(stderr, "make-showpiece-text: '%s' is not SIZE:TEXT\n", argv[i]);
            return 64;
        }
        lines.push_back({std::atoi(arg.c_str()), arg.substr(colon + 1)});
    }
    const std::string font = FontFile();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (font.empty() || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, font.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "make-showpiece-text: no bold sans font (fonts-liberation2)\n");
        return 69;
    }
    int total = 0;
    for (const TLine& line : lines) {
        total += line.size * 13 / 10;
    }
    std::vector<float> text(static_cast<size_t>(kWidth) * kHeight, 0.0f);
    int top = (kHeight - total) / 2;
    for (const TLine& line : lines) {
        // Sets the size that both Width and Draw work at; a width of 0 means the same as the
        // height.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(line.size));
        const int advance = line.size * 13 / 10;
        // One line of size 100 gives advance 130, top 191 and baseline 191 + 104 = 295.
        const int baseline = top + advance * 8 / 10;
        Draw(face, line.text, (kWidth - Width(face, line.text)) / 2, baseline, text);
        top += advance;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Blur takes its image by value, so the sharp text stays intact for red.
    if (!WritePng(argv[1], text, Blur(text, 6), Blur(text, 18))) {
        std::fprintf(stderr, "make-showpiece-text: cannot write %s\n", argv[1]);
        return 73;
    }
    return 0;
}
