// The 3DS reader: a little-endian file of nested chunks, each a 6-byte header (16-bit id,
// 32-bit length including the header) followed by its data and its child chunks.
//
// Read: the version, named objects with their mesh (vertices, faces, face material groups,
// texture coordinates), and materials (name, ambient, diffuse and specular colours, shininess,
// transparency, the file of texture map 1). Vertices are turned from the file's z-up to y-up.
// The keyframer's object nodes and each mesh's local axes are read too (unit3ds_keyframer.h).
// Not read: the keyframer's camera and light nodes, lights and cameras beyond an empty object,
// smoothing groups, local axes, every map other than texture map 1, and map parameters.
//
// A damaged file never makes the reader leave its buffer or move backwards: a child that does
// not fit its parent ends the parent, counts are checked against the bytes really there before
// anything is allocated, and the model keeps what was read up to the damage.
#include "plugins/meshvault/unit3ds.h"
#include "plugins/meshvault/unit3ds_chunk.h"

#include "common/message.h"
#include "common/paths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Chunk ids.
constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kVersion = 0x0002;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kNamedObject = 0x4000;
constexpr uint16_t kTriangleMesh = 0x4100;
constexpr uint16_t kVertexList = 0x4110;
constexpr uint16_t kFaceList = 0x4120;
constexpr uint16_t kFaceMaterial = 0x4130;
constexpr uint16_t kTexCoords = 0x4140;
constexpr uint16_t kLocalAxes = 0x4160;
constexpr uint16_t kKeyframer = 0xB000;
constexpr uint16_t kMaterialEntry = 0xAFFF;
constexpr uint16_t kMaterialName = 0xA000;
constexpr uint16_t kAmbient = 0xA010;
constexpr uint16_t kDiffuse = 0xA020;
constexpr uint16_t kSpecular = 0xA030;
constexpr uint16_t kShininess = 0xA040;
constexpr uint16_t kTransparency = 0xA050;
constexpr uint16_t kTextureMap1 = 0xA200;
constexpr uint16_t kMapFileName = 0xA300;
// Sub-chunks of colour and percentage chunks that are not read as bytes (0x0011, 0x0012) or as an
// unsigned 16-bit integer (0x0030).
constexpr uint16_t kColorFloat = 0x0010;
constexpr uint16_t kColorFloatGamma = 0x0013;
constexpr uint16_t kPercentFloat = 0x0031;

// Reads a 16-bit count; 0 when the chunk or the file holds fewer than 2 bytes.
uint32_t ReadCount(TChunk& chunk) {
    uint8_t bytes[2] = {0, 0};
    return chunk.ReadData(bytes) == 2 ? TByteReader(bytes, sizeof bytes).U16() : 0;
}

// How many records of `recordSize` bytes the chunk really holds from here, at most `count`.
// A count that claims more than that marks the file damaged.
size_t RecordsThatFit(TChunk& chunk, uint32_t count, size_t recordSize) {
    const size_t available = std::min<size_t>(chunk.Remaining(), chunk.FileHandle->Remaining());
    const size_t fit = std::min<size_t>(count, available / recordSize);
    if (fit < count) {
        chunk.FileHandle->MarkDamaged();
    }
    return fit;
}

// The `count` records of `recordSize` bytes that RecordsThatFit found there, read in place: a
// view of them in the source, which has moved past them.
TByteReader TakeRecords(TChunk& chunk, size_t count, size_t recordSize) {
    chunk.AddBytesRead(static_cast<uint32_t>(count * recordSize));
    return chunk.FileHandle->View(count * recordSize);
}

float ColorComponent(float value) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::clamp(value, 0.0f, 1.0f);
}

// "C:\models\wood.jpg", "maps/wood.jpg" and "C:wood.jpg" all name wood.jpg.
std::string BareFileName(const std::string& name) {
    size_t start = 0;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        start = 2;
    }
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos && separator + 1 > start) {
        start = separator + 1;
    }
    return name.substr(start);
}

// The text of a chunk whose whole rest is a zero-terminated string: the terminating (last)
// byte is dropped, and anything from an earlier zero on is padding.
std::string ReadChunkText(TChunk& chunk) {
    const size_t length = chunk.Remaining();
    std::string_view text = chunk.ReadRest(kMaxNameLength + 1);
    if (text.size() == length && !text.empty()) {
        text.remove_suffix(1);
    }
    text = text.substr(0, std::min(text.find('\0'), kMaxNameLength));
    return std::string(text);
}

} // namespace

TChunk::TChunk(T3DModel& model, int depth)
    : Model(&model), FileHandle(model.FileHandle), Depth(depth) {}

void TChunk::ReadCutHeader() {
    uint8_t header[6] = {0, 0, 0, 0, 0, 0};
    const size_t got = FileHandle->ReadUpTo(header, sizeof header);
    TByteReader fields(header, sizeof header);
    ID = fields.U16();
    Length = fields.U32();
    BytesRead = static_cast<uint32_t>(got);
}

std::string_view TChunk::ReadRest(size_t keep) {
    const size_t n = std::min({keep, static_cast<size_t>(Remaining()), FileHandle->Remaining()});
    const std::string_view text(reinterpret_cast<const char*>(FileHandle->Take(n)), n);
    BytesRead += static_cast<uint32_t>(n);
    Skip();
    return text;
}

std::string TChunk::ReadName() {
    // The bytes up to the zero, found in one scan of what the chunk and the source hold.
    const size_t limit = std::min<size_t>(Remaining(), FileHandle->Remaining());
    const uint8_t* start = FileHandle->Here();
    const auto* zero =
        limit > 0 ? static_cast<const uint8_t*>(std::memchr(start, 0, limit)) : nullptr;
    const size_t length = zero != nullptr ? static_cast<size_t>(zero - start) : limit;
    std::string name(reinterpret_cast<const char*>(start), std::min(length, kMaxNameLength));
    const size_t consumed = zero != nullptr ? length + 1 : limit;
    FileHandle->SkipUpTo(consumed);
    BytesRead += static_cast<uint32_t>(consumed);
    if (zero == nullptr && Remaining() > 0) {
        uint8_t byte = 0;
        ReadData(&byte, 1); // the source ends inside the chunk: marks it short
    }
    return name;
}

void TChunk::ReadChunks(TChunk& parent) {
    ForEachChild(parent, [this](TChunk& child) {
        switch (child.ID) {
        case kVersion: {
            uint8_t bytes[4] = {0, 0, 0, 0};
            child.ReadData(bytes);
            child.Skip();
            if (TByteReader(bytes, sizeof bytes).U32() > 3) {
                ShowMessage("Unsupported file version.", "Warning");
            }
            break;
        }
        case kEditor:
            // Its first child is the mesh version in a normal file, which this loop skips like
            // any chunk it does not know. Some exporters leave the version out and start with
            // a material or an object, so the first child is not passed over unseen.
            ReadChunks(child);
            break;
        case kNamedObject: {
            T3DObject& object = Model->AddObject();
            object.Name = child.ReadName();
            object.ReadChunks(child, *Model);
            break;
        }
        case kMaterialEntry:
            Model->AddMaterial().ReadChunks(child, *Model);
            break;
        case kKeyframer:
            Model->Keyframer.ReadChunks(child);
            break;
        default:
            child.Skip();
            break;
        }
    });
}

void T3DObject::ReadChunks(TChunk& parent, T3DModel& model) {
    ForEachChild(parent, [this, &model](TChunk& child) {
        switch (child.ID) {
        case kTriangleMesh:
            ReadChunks(child, model);
            break;
        case kVertexList:
            ReadVertices(child);
            break;
        case kFaceList:
            ReadFaces(child);
            break;
        case kFaceMaterial:
            ReadFaceMaterial(child, model);
            break;
        case kTexCoords:
            ReadTexCoords(child);
            break;
        case kLocalAxes:
            ReadLocalAxes(child);
            break;
        default:
            child.Skip();
            break;
        }
    });
}

void T3DObject::ReadVertices(TChunk& chunk) {
    const size_t count = RecordsThatFit(chunk, ReadCount(chunk), 12);
    TByteReader records = TakeRecords(chunk, count, 12);
    chunk.Skip();
    VertexCount = static_cast<int32_t>(count);
    Vertices.resize(count);
    // The box starts at the first vertex; it is kept in locals while the vertices are stored.
    TVector3 maxCorner = MaxCorner;
    TVector3 minCorner = MinCorner;
    for (size_t i = 0; i < count; ++i) {
        const float x = records.F32();
        const float y = records.F32();
        const float z = records.F32();
        // z-up to y-up: a rotation about x, no mirroring.
        const TVector3 v{x, z, -y};
        Vertices[i] = v;
        if (i == 0) {
            maxCorner = v;
            minCorner = v;
        }
        maxCorner = TVector3{std::max(maxCorner.x, v.x), std::max(maxCorner.y, v.y),
                             std::max(maxCorner.z, v.z)};
        minCorner = TVector3{std::min(minCorner.x, v.x), std::min(minCorner.y, v.y),
                             std::min(minCorner.z, v.z)};
    }
    MaxCorner = maxCorner;
    MinCorner = minCorner;
    Extent = VectorSub(MaxCorner, MinCorner);
}

void T3DObject::ReadFaces(TChunk& chunk) {
    const uint32_t stated = ReadCount(chunk);
    const size_t count = RecordsThatFit(chunk, stated, 8);
    TByteReader records = TakeRecords(chunk, count, 8);
    Faces.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t a = records.U16();
        const uint16_t b = records.U16();
        const uint16_t c = records.U16();
        records.U16(); // flags dropped
        Faces[i] = TFace{a, b, c};
    }
    FaceCount = static_cast<int32_t>(count);
    // The chunk's remaining sub-chunks (material groups, smoothing) are left for the object
    // loop. When the count claimed more faces than the chunk holds there are none to find.
    if (count < stated) {
        chunk.Skip();
    }
}

void T3DObject::ReadFaceMaterial(TChunk& chunk, const T3DModel& model) {
    Material.Name = chunk.ReadName();
    // Only materials read so far can match; the first of a name wins.
    for (const TMaterial& material : model.Materials) {
        if (material.Name == Material.Name) {
            Material.CopyFrom(material);
            break;
        }
    }
    chunk.Skip(); // the group's faces: one material per object
}

void T3DObject::ReadTexCoords(TChunk& chunk) {
    const size_t count = RecordsThatFit(chunk, ReadCount(chunk), 8);
    TByteReader records = TakeRecords(chunk, count, 8);
    chunk.Skip();
    TexCoordCount = static_cast<int32_t>(count);
    TexCoords.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const float u = records.F32();
        const float v = records.F32();
        TexCoords[i] = TTexCoord{u, v};
    }
}

void T3DObject::ReadLocalAxes(TChunk& chunk) {
    uint8_t bytes[48] = {};
    if (chunk.ReadData(bytes) == sizeof bytes) {
        std::array<float, 12> axes{};
        TByteReader fields(bytes, sizeof bytes);
        for (float& axis : axes) {
            axis = fields.F32();
        }
        if (std::all_of(axes.begin(), axes.end(), [](float v) { return std::isfinite(v); })) {
            LocalAxes = axes;
        }
    }
    chunk.Skip();
}

void TMaterial::ReadChunks(TChunk& parent, T3DModel& model) {
    ForEachChild(parent, [this, &model](TChunk& child) {
        switch (child.ID) {
        case kMaterialName:
            Name = ReadChunkText(child);
            break;
        case kAmbient:
        case kDiffuse:
        case kSpecular:
        case kShininess:
        case kTransparency: {
            TChunk sub(model, *child.FileHandle, child.Depth + 1);
            ReadSubChunk(child, sub);
            break;
        }
        case kTextureMap1:
            ReadChunks(child, model);
            break;
        case kMapFileName: {
            TextureFile = ReadChunkText(child);
            // Only the bare name counts: files made elsewhere carry the author's folders, and
            // a model must not reach outside the demo's data folder.
            uint32_t texture = TextureID;
            Textured = HasTextureLoader() &&
                       TextureHooks().load("data\\" + BareFileName(TextureFile), Name, texture);
            if (Textured) {
                // A second map file name in one material replaces the first texture: the
                // reference to that one goes back (the new one may be the same, shared).
                if (TextureID != 0) {
                    TextureHooks().release(TextureID);
                }
                TextureID = texture;
            }
            break;
        }
        default:
            child.Skip();
            break;
        }
    });
}

void TMaterial::ReadSubChunk(TChunk& chunk, TChunk& sub) {
    // Only the first sub-chunk is read; the file position is left after it, so further
    // sub-chunks (a gamma-corrected second colour) are met by the material loop and skipped.
    const uint32_t left = chunk.Remaining();
    if (left < 6) {
        chunk.Skip();
        return;
    }
    sub.ReadHeader();
    if (!sub.FitsIn(left)) {
        chunk.FileHandle->MarkDamaged();
        chunk.AddBytesRead(sub.BytesRead);
        chunk.Skip();
        return;
    }
    const bool percentage = chunk.ID == kShininess || chunk.ID == kTransparency;
    const bool floats =
        percentage ? sub.ID == kPercentFloat : sub.ID == kColorFloat || sub.ID == kColorFloatGamma;
    // The bytes the kind is read from: taken in place when the sub-chunk holds them all and lies
    // whole in the source, as in every undamaged file; otherwise copied, missing bytes read as
    // zero.
    const uint32_t needed = percentage ? (floats ? 4 : 2) : (floats ? 12 : 3);
    const uint32_t body = sub.Remaining();
    uint8_t copy[12] = {};
    TByteReader data(copy, sizeof copy);
    if (body >= needed && body <= sub.FileHandle->Remaining()) {
        data = sub.FileHandle->View(body);
        sub.AddBytesRead(body);
    } else {
        sub.ReadData(copy, sizeof copy);
        sub.Skip();
    }
    chunk.AddBytesRead(sub.BytesRead);

    if (percentage) {
        double percent = 0.0;
        if (floats) {
            const float value = data.F32();
            percent = std::isnan(value) ? 0.0 : value;
        } else {
            percent = data.U16(); // 0x0030 and unknown kinds: unsigned 16-bit
        }
        if (chunk.ID == kShininess) {
            Shininess = static_cast<float>(128.0 - 1.28 * percent);
        } else {
            Opacity = static_cast<float>(1.0 - percent / 100.0);
        }
        return;
    }
    // 0x0011, 0x0012 and unknown kinds: three bytes; 0x0010, 0x0013: three floats 0 to 1.
    TColor4f color;
    if (floats) {
        const float red = data.F32();
        const float green = data.F32();
        const float blue = data.F32();
        color = TColor4f{ColorComponent(red), ColorComponent(green), ColorComponent(blue), 1.0f};
    } else {
        const uint8_t red = data.U8();
        const uint8_t green = data.U8();
        const uint8_t blue = data.U8();
        color = ColorFromRGB(TRGBBytes{red, green, blue});
    }
    TMaterialProperties& target =
        chunk.ID == kAmbient ? Ambient : (chunk.ID == kDiffuse ? Diffuse : Specular);
    target.Color = color;
}

bool T3DModel::LoadFromMemory(const void* data, size_t size, bool* is3ds) {
    Clear();
    TByteSource source(data, size);
    FileHandle = &source;
    TChunk root(*this);
    RootChunk = &root;
    root.ReadHeader();
    const bool main = root.BytesRead == 6 && root.ID == kMain;
    if (is3ds != nullptr) {
        *is3ds = main;
    }
    if (!main) {
        FinishLoad();
        return false;
    }
    if (root.Length < 6) {
        source.MarkDamaged(); // a main chunk that cannot even hold its header holds nothing
    }
    root.ReadChunks(root);
    std::vector<std::string> names;
    for (auto& object : Objects) {
        object->ComputeNormals();
        names.push_back(object->Name);
    }
    Keyframer.Resolve(names);
    const bool whole = !source.RanShort() && !source.Damaged();
    FinishLoad();
    return whole;
}

bool T3DModel::LoadFromFile(const std::string& path, TModelLoadReport* report) {
    Clear();
    TModelLoadReport local;
    TModelLoadReport& r = report != nullptr ? *report : local;
    r = TModelLoadReport{};
    // One read of the whole file: a tiny model then costs little more than opening it.
    TFileBytes bytes;
    r.file = ReadProjectFile(path, kMaxModelFileBytes, bytes, &r.hostPath);
    if (r.file.status != TFileStatus::Ok) {
        return false; // not there, not a regular file, too large: no model
    }
    r.whole = LoadFromMemory(bytes.data(), bytes.size(), &r.is3ds);
    return r.whole;
}

void T3DModel::FinishLoad() {
    // Each material gives back its texture reference; the objects hold their own.
    Materials.clear();
    RootChunk = nullptr;
    FileHandle = nullptr;
}
