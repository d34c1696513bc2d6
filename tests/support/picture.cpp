/*
 * Decodes PNG files into packed RGB bytes and measures the colours in them. A failed read is
 * reported to GoogleTest without throwing, and the empty picture that comes back counts as no
 * colours and a share of 0.
 */
#include "tests/support/picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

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
    // Asks libpng to convert whatever the file holds to 8-bit RGB. The size below is computed from
    // this format, so it has to be set first.
    image.format = PNG_FORMAT_RGB;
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

size_t DistinctColours(const Picture& picture) {
    std::set<uint32_t> colours;
    const std::vector<unsigned char>& p = picture.rgb;
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
        // Packs the channels into one number per colour: 1, 2, 3 becomes 0x010203.
        colours.insert(uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2]);
    }
    return colours.size();
}

double ShareWhere(const Picture& picture, const std::function<bool(int r, int g, int b)>& test) {
    const std::vector<unsigned char>& p = picture.rgb;
    size_t count = 0;
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
        count += test(p[i], p[i + 1], p[i + 2]) ? 1 : 0;
    }
    // Three bytes make a pixel: one match in 6 bytes gives 3 * 1 / 6 = 0.5. The empty case avoids
    // dividing by zero.
    return p.empty() ? 0.0 : 3.0 * static_cast<double>(count) / static_cast<double>(p.size());
}

double ShareOf(const Picture& picture, std::array<int, 3> rgb, int tolerance) {
    return ShareWhere(picture, [&](int r, int g, int b) {
        // The bounds count as inside: 100 with tolerance 2 accepts 98 to 102.
        return std::abs(r - rgb[0]) <= tolerance && std::abs(g - rgb[1]) <= tolerance &&
               std::abs(b - rgb[2]) <= tolerance;
    });
}

} // namespace testing_support
