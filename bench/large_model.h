// The generated model the 3DS and drawing benchmarks share: four objects of a 181 x 181 grid
// each (32,761 vertices and 64,800 faces, under the 65,535 a 3DS object may hold), 259,200
// faces, each object with a material of its own, with texture coordinates.
#pragma once

#include <filesystem>

namespace bench {

void WriteLargeModel(const std::filesystem::path& path);

} // namespace bench
