// PNG decoding through libpng's simplified reader, straight to bottom-up rows: RGB, or RGBA when
// the file has alpha (an alpha channel or a transparent palette entry). Every colour type and
// depth libpng reads comes out as 8-bit samples; interlaced files are read whole.

#include "texture_decode.h"

#include <png.h>

bool DecodePng(const uint8_t* data, size_t size, TPicture& out, TPixelBudget* budget) {
    if (size == 0) {
        return false;
    }
    TPixelBudget defaultBudget;
    TPixelBudget& limit = budget != nullptr ? *budget : defaultBudget;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data, size) == 0) {
        png_image_free(&image);
        return false;
    }
    // Judged from the header, before the pixels are allocated.
    if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide ||
        image.height > kMaxPictureSide || limit.Refuses(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    TPicture pic;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.channels = alpha ? 4 : 3;
    const size_t rowBytes = size_t{image.width} * static_cast<size_t>(pic.channels);
    pic.pixels.resize(rowBytes * image.height);
    // A negative stride has libpng store the top row last: the bottom row comes first.
    const png_int_32 stride = -static_cast<png_int_32>(rowBytes);
    if (png_image_finish_read(&image, nullptr, pic.pixels.data(), stride, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    out = std::move(pic);
    return true;
}
