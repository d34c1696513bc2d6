/*
 * Encodes an RGB picture into a PNG in memory with libpng. EncodePng hands libpng callbacks that
 * append its output to the caller's vector and put its error message in the caller's string. Both
 * are reached through one Output on the stack, which is valid only during the call.
 */
#include "player/capture/png_encode.h"

#include <png.h>

#include <csetjmp>

namespace {

constexpr int kFastestLevel = 1; // zlib's Z_BEST_SPEED

struct Output {
    std::vector<uint8_t>* bytes;
    std::string* error;
};

void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    output->bytes->insert(output->bytes->end(), data, data + size);
}

// Nothing is buffered here, but a null callback would make libpng use its own flush, which treats
// the output pointer as a FILE.
void Flush(png_structp) {}

// libpng requires that an error handler does not return; the jump lands at the setjmp in EncodePng
// with the value 1.
void OnError(png_structp png, png_const_charp message) {
    auto* output = static_cast<Output*>(png_get_error_ptr(png));
    *output->error = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

} // namespace

bool EncodePng(const uint8_t* rgb, int32_t width, int32_t height, bool bottomUp,
               std::vector<uint8_t>& png, std::string& error) {
    png.clear();
    if (width <= 0 || height <= 0) {
        error = "no picture to encode";
        return false;
    }
    Output output{&png, &error};
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnError, OnWarning);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        error = "out of memory";
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (size_t y = 0; y < rows.size(); ++y) {
        // With 3 rows stored from the bottom, y = 0, 1, 2 takes rows 2, 1, 0.
        const size_t from = bottomUp ? rows.size() - 1 - y : y;
        rows[y] = const_cast<png_bytep>(rgb + from * rowBytes);
    }
    bool ok = false;
    // libpng reports errors by longjmp: nothing with a destructor may be made below.
    if (setjmp(png_jmpbuf(writer)) == 0) {
        png_set_write_fn(writer, &output, Append, Flush);
        png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(writer, kFastestLevel);
        png_set_IHDR(writer, info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer, info);
        png_write_image(writer, rows.data());
        png_write_end(writer, nullptr);
        // Set after the last call that can jump, so after an error `ok` still holds the false it
        // had before setjmp. `png` may then contain part of a file.
        ok = true;
    }
    png_destroy_write_struct(&writer, &info);
    return ok;
}
