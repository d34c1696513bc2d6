/*
 * Builds a 3DS model in memory and writes it to the given path as one binary file. The materials
 * go into the editor list first, then one pass per grid fills fresh vertex, coordinate and face
 * lists and adds them as a mesh. Mesh and material are tied together only by the shared "grid"
 * name and number.
 */
#include "bench/large_model.h"

#include "tests/model3ds/writer3ds.h"

#include <fstream>
#include <string>
#include <vector>

namespace bench {

void WriteLargeModel(const std::filesystem::path& path) {
    using namespace writer3ds;
    // Indices are cast to uint16_t below. A side of 182 still gives 65,522 faces, but 183 gives
    // 66,248 and the face indices would wrap.
    constexpr int side = 181;
    std::vector<Chunk> editor;
    for (int m = 0; m < 4; ++m) {
        editor.push_back(Material("grid" + std::to_string(m),
                                  {Color24(kDiffuse, static_cast<uint8_t>(60 * m), 128, 200)}));
    }
    for (int m = 0; m < 4; ++m) {
        std::vector<Vertex> vertices;
        std::vector<Uv> uvs;
        std::vector<Triangle> faces;
        std::vector<uint16_t> faceIndices;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const float fx = static_cast<float>(x) / (side - 1);
                const float fy = static_cast<float>(y) / (side - 1);
                // Grids are 10 wide and start 11 apart, so they never touch.
                vertices.push_back({fx * 10.0f + 11.0f * m, fy * 10.0f,
                                    0.5f * static_cast<float>((x * 7 + y * 3) % 11) / 11.0f});
                uvs.push_back({fx, fy});
            }
        }
        for (int y = 0; y + 1 < side; ++y) {
            for (int x = 0; x + 1 < side; ++x) {
                const auto v = static_cast<uint16_t>(y * side + x);
                // Both triangles of a cell wind the same way: cell 0 gives (0, 1, 181) and (1,
                // 182, 181).
                faces.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + side)});
                faces.push_back({static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + side + 1),
                                 static_cast<uint16_t>(v + side)});
            }
        }
        for (size_t f = 0; f < faces.size(); ++f) {
            faceIndices.push_back(static_cast<uint16_t>(f));
        }
        editor.push_back(MeshObject("grid" + std::to_string(m), vertices, faces,
                                    {FaceMaterial("grid" + std::to_string(m), faceIndices)}, uvs));
    }
    std::ofstream(path, std::ios::binary) << File(editor).Bytes();
}

} // namespace bench
