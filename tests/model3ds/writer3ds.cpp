/*
 * Builds 3DS chunks from the leaves up. The append methods of Chunk add little-endian bytes to one
 * string and return the chunk, so calls can be chained in file order. Adding a child turns it into
 * bytes on the spot, and the free functions use this to nest meshes, materials and whole files.
 */
#include "tests/model3ds/writer3ds.h"

#include <cstring>

namespace writer3ds {

Chunk& Chunk::U8(uint8_t value) {
    data_.push_back(static_cast<char>(value));
    return *this;
}

Chunk& Chunk::U16(uint16_t value) {
    U8(static_cast<uint8_t>(value & 0xFF));
    return U8(static_cast<uint8_t>(value >> 8));
}

Chunk& Chunk::U32(uint32_t value) {
    U16(static_cast<uint16_t>(value & 0xFFFF));
    return U16(static_cast<uint16_t>(value >> 16));
}

// Copies the bit pattern with memcpy, as a cast to an integer would convert the value: 1.0f is
// stored as 0x3F800000, so the bytes are 00 00 80 3F.
Chunk& Chunk::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

Chunk& Chunk::Name(const std::string& text) {
    data_ += text;
    return U8(0);
}

Chunk& Chunk::Raw(const std::string& bytes) {
    data_ += bytes;
    return *this;
}

// Takes the child's bytes as they are now, so later changes to the child don't reach this chunk. A
// length forced on the child stays in its header, while this chunk counts the bytes really added.
Chunk& Chunk::Add(const Chunk& child) {
    return Raw(child.Bytes());
}

Chunk& Chunk::ForceLength(uint32_t length) {
    length_ = length;
    return *this;
}

std::string Chunk::Bytes() const {
    // The header is put together in a scratch chunk, whose own id 0 is not written. Only its data_
    // is used below, because calling its Bytes() would recurse without end. For Version(3) the 4
    // data bytes give length 10: 02 00, 0A 00 00 00, 03 00 00 00.
    Chunk header(0);
    header.U16(id_);
    header.U32(length_.value_or(static_cast<uint32_t>(data_.size() + 6)));
    return header.data_ + data_;
}

Chunk Version(uint32_t version) {
    return Chunk(kVersion).U32(version);
}

Chunk MeshVersion(uint32_t version) {
    return Chunk(kMeshVersion).U32(version);
}

Chunk VertexList(const std::vector<Vertex>& vertices) {
    Chunk chunk(kVertexList);
    // The count field has 16 bits: 65536 vertices would be written as count 0 with all their data
    // following.
    chunk.U16(static_cast<uint16_t>(vertices.size()));
    for (const Vertex& v : vertices) {
        chunk.F32(v[0]).F32(v[1]).F32(v[2]);
    }
    return chunk;
}

Chunk FaceList(const std::vector<Triangle>& faces, const std::vector<Chunk>& groups) {
    Chunk chunk(kFaceList);
    chunk.U16(static_cast<uint16_t>(faces.size()));
    for (const Triangle& f : faces) {
        chunk.U16(f[0]).U16(f[1]).U16(f[2]).U16(0);
    }
    for (const Chunk& group : groups) {
        chunk.Add(group);
    }
    return chunk;
}

Chunk FaceMaterial(const std::string& material, const std::vector<uint16_t>& faces) {
    Chunk chunk(kFaceMaterial);
    chunk.Name(material).U16(static_cast<uint16_t>(faces.size()));
    for (uint16_t face : faces) {
        chunk.U16(face);
    }
    return chunk;
}

Chunk TexCoordList(const std::vector<Uv>& coordinates) {
    Chunk chunk(kTexCoords);
    chunk.U16(static_cast<uint16_t>(coordinates.size()));
    for (const Uv& uv : coordinates) {
        chunk.F32(uv[0]).F32(uv[1]);
    }
    return chunk;
}

Chunk MeshObject(const std::string& name, const std::vector<Vertex>& vertices,
                 const std::vector<Triangle>& faces, const std::vector<Chunk>& groups,
                 const std::vector<Uv>& coordinates) {
    Chunk mesh(kTriangleMesh);
    mesh.Add(VertexList(vertices));
    // With no coordinates the chunk is left out, not written with a count of 0.
    if (!coordinates.empty()) {
        mesh.Add(TexCoordList(coordinates));
    }
    mesh.Add(FaceList(faces, groups));
    return Chunk(kNamedObject).Name(name).Add(mesh);
}

Chunk MaterialName(const std::string& name) {
    return Chunk(kMaterialName).Name(name);
}

Chunk ColorBytes(uint8_t red, uint8_t green, uint8_t blue, uint16_t kind) {
    return Chunk(kind).U8(red).U8(green).U8(blue);
}

Chunk ColorFloats(float red, float green, float blue, uint16_t kind) {
    return Chunk(kind).F32(red).F32(green).F32(blue);
}

Chunk Color24(uint16_t id, uint8_t red, uint8_t green, uint8_t blue) {
    return Chunk(id).Add(ColorBytes(red, green, blue));
}

Chunk PercentInt(uint16_t id, uint16_t percent) {
    return Chunk(id).Add(Chunk(0x0030).U16(percent));
}

Chunk PercentFloat(uint16_t id, float percent) {
    return Chunk(id).Add(Chunk(0x0031).F32(percent));
}

Chunk Map(uint16_t id, const std::string& fileName) {
    return Chunk(id).Add(Chunk(0x0030).U16(100)).Add(Chunk(kMapFileName).Name(fileName));
}

Chunk Material(const std::string& name, const std::vector<Chunk>& chunks) {
    Chunk chunk(kMaterialEntry);
    chunk.Add(MaterialName(name));
    for (const Chunk& c : chunks) {
        chunk.Add(c);
    }
    return chunk;
}

Chunk File(const std::vector<Chunk>& editorChildren, uint32_t version) {
    Chunk editor(kEditor);
    // The mesh version stays at its default here; `version` goes only into the chunk directly
    // under the main one.
    editor.Add(MeshVersion());
    for (const Chunk& c : editorChildren) {
        editor.Add(c);
    }
    return Chunk(kMain).Add(Version(version)).Add(editor);
}

} // namespace writer3ds
