// Pictures read from PNG files, for the tests that look at what the player wrote.
#pragma once

#include <filesystem>
#include <vector>

namespace testing_support {

// An 8-bit RGB picture, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// The picture in `path`; an empty one, with a test failure added, when it cannot be decoded
// (a missing or truncated file among them).
Picture ReadPng(const std::filesystem::path& path);

} // namespace testing_support
