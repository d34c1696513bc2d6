// Pictures that the player wrote (capture frames), read back for checks.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace testing_support {

// An RGB picture, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Reads a PNG file; a file that cannot be read is a test failure and an empty picture.
Picture ReadPng(const std::filesystem::path& path);

size_t DistinctColours(const Picture& picture);

// The share of pixels (0 to 1) for which `test(r, g, b)` holds; 0 for an empty picture.
double ShareWhere(const Picture& picture, const std::function<bool(int r, int g, int b)>& test);

// The share of pixels within `tolerance` of `rgb` in every channel.
double ShareOf(const Picture& picture, std::array<int, 3> rgb, int tolerance);

} // namespace testing_support
