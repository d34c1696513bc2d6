#include "player/platform/text_font.h"

#include "common/message.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cassert>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPixelHeight = 12; // em height in pixels, as a -12 font height asks

// The font file and face index fontconfig picks for a bold `face`; empty when none.
std::string FindFontFile(const std::string& face, int& index) {
#ifdef QUORIN_ARIAL_BOLD_FILE
    // What fontconfig picked for the player's own face when the player was built: while the
    // file is there, fontconfig's start-up (its whole configuration and cache) can be skipped.
    if (face == "Arial" && ::access(QUORIN_ARIAL_BOLD_FILE, R_OK) == 0) {
        index = QUORIN_ARIAL_BOLD_INDEX;
        return QUORIN_ARIAL_BOLD_FILE;
    }
#endif
    std::string file;
    if (FcInit() == FcFalse) {
        return file;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, kPixelHeight);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
            file = reinterpret_cast<const char*>(path);
        }
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
        }
    }
    ~FreeTypeLibrary() {
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

struct FreeTypeFace {
    FT_Face face = nullptr;
    ~FreeTypeFace() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

// One glyph as FreeType renders it, ready for glBitmap: rows from the bottom up, packed to whole
// bytes. A glyph with no picture (a space, a code the face lacks) has no bits, only an advance;
// one that could not be loaded at all (code 0, no face) is not drawn at all.
struct TGlyph {
    bool loaded = false;
    int width = 0;
    int rows = 0;
    float xOrigin = 0.0f;
    float yOrigin = 0.0f;
    float advance = 0.0f;
    std::vector<GLubyte> bits;
};

TGlyph RenderGlyph(FT_Face face, unsigned code) {
    TGlyph glyph;
    if (face == nullptr || code == 0 ||
        FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        return glyph;
    }
    glyph.loaded = true;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.advance = static_cast<float>(slot->advance.x) / 64.0f;
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || width <= 0 || rows <= 0) {
        return glyph;
    }
    glyph.width = width;
    glyph.rows = rows;
    glyph.xOrigin = static_cast<float>(-slot->bitmap_left);
    glyph.yOrigin = static_cast<float>(rows - slot->bitmap_top);
    const int rowBytes = (width + 7) / 8;
    glyph.bits.resize(static_cast<size_t>(rowBytes) * rows);
    for (int row = 0; row < rows; ++row) {
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::copy(src, src + rowBytes,
                  glyph.bits.begin() + static_cast<ptrdiff_t>(rows - 1 - row) * rowBytes);
    }
    return glyph;
}

// The glyphs of `face`, codes 0 to glyphCount - 1, rendered once per process: the loading screen
// makes its lists again after every step of a load (a plug-in may have replaced them), and
// finding, opening and rendering the face each time cost more than the lists. Empty when no
// font could be read (said once).
const std::vector<TGlyph>& GlyphsOf(const std::string& face, int32_t glyphCount) {
    static std::map<std::string, std::vector<TGlyph>> rendered;
    auto found = rendered.find(face);
    if (found != rendered.end() &&
        (found->second.empty() || found->second.size() >= static_cast<size_t>(glyphCount))) {
        return found->second;
    }
    std::vector<TGlyph> glyphs;
    int index = 0;
    const std::string file = FindFontFile(face, index);
    FreeTypeLibrary library;
    FreeTypeFace font;
    if (file.empty()) {
        Diagnostic("no font found for '" + face + "'; the loading screen shows no text");
    } else if (library.library == nullptr ||
               FT_New_Face(library.library, file.c_str(), index, &font.face) != 0 ||
               FT_Set_Pixel_Sizes(font.face, 0, kPixelHeight) != 0) {
        Diagnostic("cannot read the font '" + file + "'; the loading screen shows no text");
    } else {
        for (unsigned code = 0; code < static_cast<unsigned>(glyphCount); ++code) {
            glyphs.push_back(RenderGlyph(font.face, code));
        }
    }
    return rendered[face] = std::move(glyphs);
}

// Compiles `glyph` into the list `list`: a glBitmap whose origin is the pen position on the base
// line, advancing the raster position by the glyph's advance width.
void CompileGlyph(const TGlyph* glyph, GLuint list) {
    glNewList(list, GL_COMPILE);
    if (glyph != nullptr && glyph->loaded) {
        glBitmap(glyph->width, glyph->rows, glyph->xOrigin, glyph->yOrigin, glyph->advance, 0.0f,
                 glyph->bits.empty() ? nullptr : glyph->bits.data());
    }
    glEndList();
}

} // namespace

void CreateTextFont(TTextFont& textFont, const std::string& face, int32_t glyphCount) {
    assert(glyphCount > 0 && glyphCount <= 256 && "a font has one glyph per byte value at most");
    if (textFont.FontListBase != 0) {
        glDeleteLists(textFont.FontListBase, textFont.GlyphCount);
        textFont.FontListBase = 0;
    }
    textFont.GlyphCount = glyphCount;
    textFont.FontListBase = glGenLists(glyphCount);
    if (textFont.FontListBase == 0) {
        return;
    }
    const std::vector<TGlyph>& glyphs = GlyphsOf(face, glyphCount);

    // The unpack state in force while compiling is what the lists keep.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    for (unsigned code = 0; code < static_cast<unsigned>(glyphCount); ++code) {
        CompileGlyph(code < glyphs.size() ? &glyphs[code] : nullptr, textFont.FontListBase + code);
    }
    glPopClientAttrib();
}

void PrintAt(const TTextFont& font, const char* text, float x, float y) {
    glRasterPos2f(x, y);
    if (text == nullptr || font.FontListBase == 0) {
        return;
    }
    // Only codes with a glyph list of their own are called: a list number past the font would
    // run whatever list a plug-in made there.
    std::vector<GLubyte> codes;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto code = static_cast<unsigned char>(*p);
        if (code < font.GlyphCount) {
            codes.push_back(code);
        }
    }
    glPushAttrib(GL_LIST_BIT);
    glListBase(font.FontListBase);
    glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    glPopAttrib();
}
