// Builds 3DS files chunk by chunk, for test fixtures and example models. A chunk collects its
// data and children; Bytes() prefixes the 6-byte header with the length worked out, unless a
// length was forced to make a damaged file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writer3ds {

class Chunk {
public:
    explicit Chunk(uint16_t id) : id_(id) {}

    Chunk& U8(uint8_t value);
    Chunk& U16(uint16_t value);
    Chunk& U32(uint32_t value);
    Chunk& F32(float value);
    Chunk& Name(const std::string& text); // the text and a zero byte
    Chunk& Raw(const std::string& bytes);
    Chunk& Add(const Chunk& child);
    // Writes `length` into the header instead of the real length.
    Chunk& ForceLength(uint32_t length);

    uint16_t Id() const { return id_; }
    std::string Bytes() const;

private:
    uint16_t id_;
    std::string data_;
    std::optional<uint32_t> length_;
};

using Vertex = std::array<float, 3>;
using Triangle = std::array<uint16_t, 3>;
using Uv = std::array<float, 2>;

// Chunk ids the reader knows.
enum : uint16_t {
    kMain = 0x4D4D,
    kVersion = 0x0002,
    kEditor = 0x3D3D,
    kMeshVersion = 0x3D3E,
    kNamedObject = 0x4000,
    kTriangleMesh = 0x4100,
    kVertexList = 0x4110,
    kFaceList = 0x4120,
    kFaceMaterial = 0x4130,
    kTexCoords = 0x4140,
    kLight = 0x4600,
    kCamera = 0x4700,
    kMaterialEntry = 0xAFFF,
    kMaterialName = 0xA000,
    kAmbient = 0xA010,
    kDiffuse = 0xA020,
    kSpecular = 0xA030,
    kShininess = 0xA040,
    kTransparency = 0xA050,
    kTextureMap1 = 0xA200,
    kSpecularMap = 0xA204,
    kMapFileName = 0xA300,
    kKeyframer = 0xB000,
};

Chunk Version(uint32_t version);
Chunk MeshVersion(uint32_t version = 3);
// The vertices as the file stores them (z-up).
Chunk VertexList(const std::vector<Vertex>& vertices);
// Face records with flags 0, followed by the given sub-chunks (material groups).
Chunk FaceList(const std::vector<Triangle>& faces, const std::vector<Chunk>& groups = {});
Chunk FaceMaterial(const std::string& material, const std::vector<uint16_t>& faces);
Chunk TexCoordList(const std::vector<Uv>& coordinates);
// A named object holding a triangle mesh.
Chunk MeshObject(const std::string& name, const std::vector<Vertex>& vertices,
                 const std::vector<Triangle>& faces, const std::vector<Chunk>& groups = {},
                 const std::vector<Uv>& coordinates = {});

Chunk MaterialName(const std::string& name);
// A colour chunk (kAmbient, kDiffuse, kSpecular) with one 24-bit colour sub-chunk (0x0011).
Chunk Color24(uint16_t id, uint8_t red, uint8_t green, uint8_t blue);
// A 24-bit colour sub-chunk (0x0011, or 0x0012 for the gamma-corrected copy).
Chunk ColorBytes(uint8_t red, uint8_t green, uint8_t blue, uint16_t kind = 0x0011);
// A float colour sub-chunk (0x0010, or 0x0013 for the gamma-corrected copy).
Chunk ColorFloats(float red, float green, float blue, uint16_t kind = 0x0010);
// A percentage chunk (kShininess, kTransparency) with an integer (0x0030) sub-chunk.
Chunk PercentInt(uint16_t id, uint16_t percent);
// ... with a float (0x0031) sub-chunk.
Chunk PercentFloat(uint16_t id, float percent);
// A map chunk (kTextureMap1, kSpecularMap, ...) holding a map file name.
Chunk Map(uint16_t id, const std::string& fileName);
// A material entry: the name chunk followed by the given chunks.
Chunk Material(const std::string& name, const std::vector<Chunk>& chunks = {});

// The main chunk with a version 3 chunk and a 3D editor chunk (mesh version first) around the
// given editor children.
Chunk File(const std::vector<Chunk>& editorChildren, uint32_t version = 3);

} // namespace writer3ds
