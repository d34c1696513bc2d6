/*
 * Turns picture files, generated pixels and float arrays into GL textures, and sizes, clears,
 * copies and frees the buffers shaders draw into. Pictures are decoded to bytes in memory first,
 * then handed to Upload, which creates the texture or refills it under the same name. A GL name of
 * 0 means "not made yet" throughout: the makers test it to decide whether to create, and the
 * destroy functions put it back so that a later call starts afresh. The noise and checker textures
 * are shared state, built on first request. Functions that bind something to work on it read the
 * old binding first and put it back afterwards.
 */
#include "textures_gl.h"

#include "common/file_read.h"
#include "plugins/meshvault/texture_decode.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstring>

namespace shaderbox {
namespace {

// `ending` must be given in lower case, since only the text's side is lowered: "A.PNG" matches
// ".png", but nothing matches ".PNG".
bool EndsWithNoCase(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != ending[i]) {
            return false;
        }
    }
    return true;
}

// Pixels are read as tightly packed rows, so the unpack alignment has to be 1: an RGB picture 3
// pixels wide has 9-byte rows, and under GL's default of 4 each would be taken as 12 bytes,
// skewing the picture and reading past its end.
void Upload(TTexture& texture, int width, int height, GLenum format, const uint8_t* pixels,
            bool mipmaps) {
    if (texture.name == 0) {
        glGenTextures(1, &texture.name);
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // Without mipmaps the filter must be plain GL_LINEAR: a mipmapping filter on a texture with
    // only level 0 leaves it incomplete, and it cannot be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    texture.width = width;
    texture.height = height;
}

// libpng's view of the file in memory. `offset` never passes the size of `bytes`, which
// ReadPngBytes relies on when it subtracts the two.
struct TPngRead {
    const std::vector<uint8_t>* bytes;
    size_t offset;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* read = static_cast<TPngRead*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding `count` to the offset, so a huge count cannot
    // wrap round. png_error does not return, so the copy below runs only when all the bytes are
    // there.
    if (read->bytes->size() - read->offset < count) {
        png_error(png, "the file ends early");
    }
    std::memcpy(out, read->bytes->data() + read->offset, count);
    read->offset += count;
}

// libpng's errors end in a longjmp back to DecodePng; the text is kept for the message.
void PngError(png_structp png, png_const_charp text) {
    auto* message = static_cast<std::string*>(png_get_error_ptr(png));
    *message = text;
    // libpng requires that an error handler never returns to it; the jump lands at the setjmp in
    // DecodePng.
    png_longjmp(png, 1);
}
// An empty handler rather than a null one, with which libpng would print its warnings itself.
void PngWarning(png_structp, png_const_charp) {}

} // namespace

// Trust the outputs only when this returns true: a file that fails halfway through its rows has
// already set the size and part of `rgba`.
bool DecodePng(const std::vector<uint8_t>& bytes, int& width, int& height,
               std::vector<uint8_t>& rgba, std::string& problem) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        problem = "not a PNG file";
        return false;
    }
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failures, as `info` is also null when `png` could not be made.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        problem = "out of memory";
        return false;
    }
    TPngRead read{&bytes, 0};
    std::vector<png_bytep> rows;
    // Locals changed after setjmp and read after a longjmp must be volatile or set before it.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        problem = message.empty() ? "cannot be decoded" : message;
        return false;
    }
    png_set_read_fn(png, &read, ReadPngBytes);
    // Makes png_read_info fail on a picture too wide or too high, before any memory is taken for
    // its pixels.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // Multiplied in 64 bits, because two 32-bit sides can overflow. The error jumps back to the
    // setjmp branch above, which frees the structs and reports this text.
    if (uint64_t{w} * h > kMaxPicturePixels) {
        png_error(png, "too many pixels");
    }
    // Whatever the file holds (palette, grey, 16 bits, no alpha), these steps bring it to 8-bit
    // RGBA, with opaque alpha where it had none. The row pointers below count on exactly 4 bytes a
    // pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    rows.resize(h);
    // With h = 3, the file's top row (y = 0) goes to offset 2 * w * 4 and its last row to offset
    // 0.
    for (png_uint_32 y = 0; y < h; ++y) {
        // Bottom row first.
        rows[y] = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;
    }
    png_read_image(png, rows.data());
    // Reads on to the closing chunk, so a file cut off after its pixels still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The file's extension picks the decoder. `texture` is touched only once decoding has succeeded,
// so a failure leaves it as it was.
bool LoadPictureTexture(const std::string& file, TTexture& texture, std::string& problem) {
    if (EndsWithNoCase(file, ".png")) {
        std::vector<uint8_t> bytes;
        const TFileRead read = ReadProjectFile(file, kMaxPictureFileBytes, bytes);
        if (read.status != TFileStatus::Ok) {
            problem = FileReadProblem(read, kMaxPictureFileBytes);
            return false;
        }
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        if (!DecodePng(bytes, width, height, rgba, problem)) {
            return false;
        }
        Upload(texture, width, height, GL_RGBA, rgba.data(), true);
        return true;
    }
    if (PictureFormatOf(file) == TPictureFormat::None) {
        problem = "not a picture this plug-in reads (BMP, JPEG, TGA or PNG)";
        return false;
    }
    TPicture picture;
    TPictureFailure failure;
    if (!ReadPicture(file, false, picture, kMaxPicturePixels, failure)) {
        problem = failure.reason;
        return false;
    }
    Upload(texture, picture.width, picture.height, picture.channels == 4 ? GL_RGBA : GL_RGB,
           picture.pixels.data(), true);
    return true;
}

void NoisePixels(std::vector<uint8_t>& rgba) {
    rgba.resize(256 * 256 * 4);
    // The seed must not be 0: xorshift would then stay at 0 and every byte with it.
    uint32_t state = 0x9e3779b9u; // xorshift32 from a fixed seed: the same picture every run
    for (uint8_t& byte : rgba) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
}

void CheckerPixels(std::vector<uint8_t>& rgba) {
    rgba.resize(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Squares are 32 pixels wide: (40, 0) is in square 1,0, an odd sum, so 40; (40, 40) is
            // in square 1,1, an even sum, so 230.
            const uint8_t grey = ((x / 32 + y / 32) % 2) == 0 ? 230 : 40;
            uint8_t* p = &rgba[static_cast<size_t>(y * 256 + x) * 4];
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    }
}

namespace {
TTexture noise;
TTexture checker;
} // namespace

// Needs the context current, as the first call uploads. After DestroySharedTextures the name is 0
// again and the next call rebuilds it.
const TTexture& NoiseTexture() {
    TTexture& texture = noise;
    if (texture.name == 0) {
        std::vector<uint8_t> rgba;
        NoisePixels(rgba);
        Upload(texture, 256, 256, GL_RGBA, rgba.data(), true);
    }
    return texture;
}

const TTexture& CheckerTexture() {
    TTexture& texture = checker;
    if (texture.name == 0) {
        std::vector<uint8_t> rgba;
        CheckerPixels(rgba);
        Upload(texture, 256, 256, GL_RGBA, rgba.data(), true);
    }
    return texture;
}

// Storage is allocated only when the size changes; otherwise the values are replaced in place,
// which suits data sent often. GL ties a texture name to the target it is first bound to, so a
// texture must not move between 1D and 2D without DestroyTexture in between.
void UploadFloats(TTexture& texture, int width, int height, const float* values) {
    const GLenum target = height == 0 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    const GLenum binding = height == 0 ? GL_TEXTURE_BINDING_1D : GL_TEXTURE_BINDING_2D;
    const bool fresh = texture.name == 0 || texture.width != width || texture.height != height;
    if (texture.name == 0) {
        glGenTextures(1, &texture.name);
    }
    GLint bound = 0;
    glGetIntegerv(binding, &bound);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(target, texture.name);
    // Filters, wrapping and swizzle belong to the texture object, so setting them along with the
    // storage is enough.
    if (fresh) {
        if (height == 0) {
            glTexImage1D(target, 0, GL_R32F, width, 0, GL_RED, GL_FLOAT, values);
        } else {
            glTexImage2D(target, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, values);
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Read as a grey picture: the value in red, green and blue, alpha 1.
        const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, grey);
    } else if (height == 0) {
        glTexSubImage1D(target, 0, 0, width, GL_RED, GL_FLOAT, values);
    } else {
        glTexSubImage2D(target, 0, 0, 0, width, height, GL_RED, GL_FLOAT, values);
    }
    glBindTexture(target, static_cast<GLuint>(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    texture.width = width;
    texture.height = height;
}

// `bits` must be set before the call, as it picks the format. On failure both textures and
// framebuffers are gone and the size is 0.
bool SizeRenderBuffer(TRenderBuffer& buffer, int width, int height, std::string& problem) {
    // Comes before the bindings are read: deleting a bound texture or framebuffer resets its
    // binding to 0, so no deleted name is saved and bound again below.
    DestroyRenderBuffer(buffer);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint drawBound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBound);
    glGenTextures(2, buffer.textures);
    glGenFramebuffers(2, buffer.framebuffers);
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, buffer.textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, buffer.bits == 32 ? GL_RGBA32F : GL_RGBA16F, width, height,
                     0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffer.framebuffers[i]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               buffer.textures[i], 0);
        ok = ok && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBound));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (!ok) {
        DestroyRenderBuffer(buffer);
        problem = "this OpenGL cannot render into a " + std::to_string(width) + " x " +
                  std::to_string(height) + " float buffer";
        return false;
    }
    buffer.width = width;
    buffer.height = height;
    // Storage made from a null pointer has undefined contents, and a feedback shader may read the
    // front texture before anything is drawn.
    ClearRenderBuffer(buffer);
    return true;
}

void ClearRenderBuffer(TRenderBuffer& buffer) {
    if (buffer.textures[0] == 0) {
        return;
    }
    GLint drawBound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBound);
    // glClear obeys the scissor box and the colour mask, so both are lifted to reach every pixel.
    // The framebuffer binding is not part of the attribute stack and is kept by hand.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    for (const GLuint framebuffer : buffer.framebuffers) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glPopAttrib();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBound));
}

void DestroyTexture(TTexture& texture) {
    if (texture.framebuffer != 0) {
        glDeleteFramebuffers(1, &texture.framebuffer);
    }
    if (texture.name != 0) {
        glDeleteTextures(1, &texture.name);
    }
    texture = TTexture{};
}

void DestroySharedTextures() {
    DestroyTexture(noise);
    DestroyTexture(checker);
}

// The name, asked size and `bits` survive, so SizeRenderBuffer can make the buffer again from
// them.
void DestroyRenderBuffer(TRenderBuffer& buffer) {
    if (buffer.textures[0] != 0) {
        glDeleteFramebuffers(2, buffer.framebuffers);
        glDeleteTextures(2, buffer.textures);
    }
    buffer.textures[0] = buffer.textures[1] = 0;
    buffer.framebuffers[0] = buffer.framebuffers[1] = 0;
    buffer.width = buffer.height = 0;
    buffer.front = 0;
}

void ClearTexture(TTexture& texture, int width, int height) {
    {
        std::vector<uint8_t> zero(static_cast<size_t>(width) * height * 4, 0);
        Upload(texture, width, height, GL_RGBA, zero.data(), false);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // Upload sets the texture to repeat; a copy of the picture must not bleed in from its
        // opposite edge.
        glBindTexture(GL_TEXTURE_2D, texture.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
}

void CopyFramebuffer(GLuint framebuffer, GLenum windowBuffer, int width, int height,
                     TTexture& texture) {
    // A remade texture keeps its GL name, so a copy framebuffer attached earlier still points at
    // it.
    if (texture.name == 0 || texture.width != width || texture.height != height) {
        ClearTexture(texture, width, height);
    }
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    if (texture.framebuffer == 0) {
        glGenFramebuffers(1, &texture.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, texture.framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               texture.name, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    GLint readBuffer = 0;
    // The read buffer is state of the bound framebuffer, so it is asked for after the source is
    // bound and put back before the old read framebuffer returns.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : windowBuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, texture.framebuffer);
    // A blit resolves a multisampled picture, which a texture copy cannot read. The scissor
    // test would cut it.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    }
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

} // namespace shaderbox
