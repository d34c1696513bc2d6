/*
 * Decodes a PNG file into packed RGB rows, turning a failure into a GoogleTest failure and an
 * empty picture.
 */
#include "tests/support/png_picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace testing_support {

Picture ReadPng(const std::filesystem::path& path) {
    Picture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    // Sized from the header read above and the format just set; width and height are filled in
    // only after decoding succeeds, so a failure leaves them 0.
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
        picture.rgb.clear();
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

} // namespace testing_support
