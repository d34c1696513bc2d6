// JPEG decoding through libjpeg-turbo, straight to bottom-up RGBA rows.

#include "texture_decode.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// libjpeg's own error handler ends the process; this one jumps back to the decoder.
struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->resume, 1);
}

// Warnings (junk between markers, a truncated scan) are not worth a console line in a demo.
void Silent(j_common_ptr) {}

// Only plain data lives in this frame, so jumping back into it skips no destructor. The
// caller's picture is filled in place; the caller clears it on failure.
bool Decode(const uint8_t* data, size_t size, TPicture& pic, TPixelBudget& budget) {
    jpeg_decompress_struct cinfo{};
    TJpegError error{};
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.output_message = Silent;
    if (setjmp(error.resume) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Before jpeg_start_decompress: that is where libjpeg allocates its image buffers (for a
    // progressive file, the coefficients of the whole picture).
    if (cinfo.image_width > kMaxPictureSide || cinfo.image_height > kMaxPictureSide ||
        budget.Refuses(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Greyscale and YCbCr both come out as RGB with alpha 255; CMYK/YCCK cannot, and
    // jpeg_start_decompress refuses them.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    pic.width = static_cast<int>(cinfo.output_width);
    pic.height = static_cast<int>(cinfo.output_height);
    pic.channels = 4;
    const size_t rowBytes = size_t{cinfo.output_width} * 4;
    pic.pixels.resize(rowBytes * cinfo.output_height);
    // The decoder delivers the top row first; the buffer holds the bottom row first.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            pic.pixels.data() + (cinfo.output_height - 1 - cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pic.width > 0 && pic.height > 0;
}

} // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, TPicture& out, TPixelBudget* budget) {
    if (size == 0) {
        return false;
    }
    TPixelBudget defaultBudget;
    TPicture pic;
    if (!Decode(data, size, pic, budget != nullptr ? *budget : defaultBudget)) {
        return false;
    }
    out = std::move(pic);
    return true;
}
